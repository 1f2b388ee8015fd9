/*
 * Maps request paths to files under one root directory and builds the responses. resolve tries
 * several names for a path and falls back to index.html, so a client-side route still loads the
 * application. Each name goes through lookUp, which checks the text of the path first and then
 * where the file really lies. serve reads the chosen file whole and sets type, caching and framing
 * headers.
 */
#include "web/static_files.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace wb::web {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& p) {
    // The error_code overload makes a missing or unreachable path count as false instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// True when candidate, with symbolic links followed, still lies inside root.
bool staysInside(const fs::path& root, const fs::path& candidate) {
    std::error_code ec;
    auto realRoot = fs::canonical(root, ec);
    if (ec) return false;
    auto real = fs::canonical(candidate, ec);
    if (ec) return false;
    auto r = realRoot.begin();
    auto c = real.begin();
    for (; r != realRoot.end(); ++r, ++c)
        if (c == real.end() || *r != *c) return false;
    return true;
}

std::optional<fs::path> lookUp(const fs::path& root, const std::string& relative) {
    if (relative.empty()) return std::nullopt;
    // Refuse anything that could climb out or name something odd, before touching the file system.
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    std::stringstream in(relative);
    std::string part;
    // Only whole components are compared, so "a..b" is a legal name. Empty ones are dropped, which
    // makes "a//b" equal to "a/b".
    while (std::getline(in, part, '/')) {
        if (part == ".." || part == ".") return std::nullopt;
        if (!part.empty()) parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    fs::path p = root;
    for (auto& x : parts) p /= x;
    // The checks above see only text; a symbolic link inside root can still point elsewhere, and
    // staysInside catches that.
    if (isRegularFile(p) && staysInside(root, p)) return p;
    return std::nullopt;
}

}  // namespace

// "/about" tries about, about.html and about/index.html, then index.html. Decoding comes first, so
// an encoded ".." meets the same check in lookUp as a plain one. A path that cannot be decoded
// goes straight to index.html, and the result is empty only if that fails too.
std::optional<fs::path> resolve(const fs::path& root, std::string_view requestPath) {
    auto decoded = http::percentDecode(requestPath);
    std::string path = decoded ? *decoded : std::string();
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    if (decoded) {
        for (const auto& candidate : {path, path + ".html", path + "/index.html"})
            if (auto found = lookUp(root, candidate)) return found;
    }
    return lookUp(root, "index.html");
}

std::string contentType(const fs::path& file) {
    static const std::vector<std::pair<std::string, std::string>> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
    };
    // Only the last extension counts, so "app.js.map" is looked up as ".map". The table is in
    // lower case, hence the conversion below.
    auto ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, t] : types)
        if (e == ext) return t;
    return "application/octet-stream";
}

StaticFiles::StaticFiles(fs::path root) : root_(std::move(root)) {}

// Returns nothing both when no file resolves and when the file cannot be opened, leaving the
// answer to the caller.
std::optional<http::Response> StaticFiles::serve(const http::Request& request) const {
    auto file = resolve(root_, request.path);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    // An empty file sets the fail bit on content, but str() still returns an empty body.
    content << in.rdbuf();
    http::Response r;
    r.body = content.str();
    r.setHeader("Content-Type", contentType(*file));
    // Vite puts content-hashed names under assets/; everything else (index.html above all) must be re-checked.
    auto relative = file->lexically_relative(root_).generic_string();
    // Tests the file found, not the path requested. A missing asset that fell back to index.html
    // therefore gets no-cache, and browsers do not keep the wrong content for a year.
    if (relative.rfind("assets/", 0) == 0)
        r.setHeader("Cache-Control", "public, max-age=31536000, immutable");
    else
        r.setHeader("Cache-Control", "no-cache");
    // Browsers must keep to the declared type, so an extension absent from contentType's table is
    // not guessed to be a script or a page.
    r.setHeader("X-Content-Type-Options", "nosniff");
    // No other site may show the client inside a frame (a sign-in form under someone else's page invites
    // click-jacking). The CSP directive is the current rule; X-Frame-Options covers browsers that predate it.
    r.setHeader("Content-Security-Policy", "frame-ancestors 'self'");
    r.setHeader("X-Frame-Options", "SAMEORIGIN");
    return r;
}

}  // namespace wb::web
