// The static-file lookup of the service: a request path (percent-encoded, as received) resolved below the
// client folder. The folder is a copy of the host's fixture client with two symbolic links added, one to a file
// inside and one to a folder outside holding a file that must never be served.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "check.h"
#include "web/static_files.h"

namespace fs = std::filesystem;

namespace {

struct Site {
    fs::path base;
    fs::path root;
    fs::path realRoot;
    std::unique_ptr<wb::web::StaticFiles> files;

    Site() {
        std::string pattern = (fs::temp_directory_path() / "wb-fuzz-static-XXXXXX").string();
        base = mkdtemp(pattern.data());
        root = base / "dist";
        fs::copy(WB_FIXTURE_DIST, root, fs::copy_options::recursive);
        fs::create_directories(base / "outside");
        std::ofstream(base / "outside" / "secret.txt") << "secret";
        std::ofstream(base / "secret.html") << "secret";
        fs::create_directory_symlink(base / "outside", root / "out");
        fs::create_symlink(root / "about.html", root / "link.html");
        realRoot = fs::canonical(root);
        files = std::make_unique<wb::web::StaticFiles>(root);
    }
    ~Site() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Site& site() {
    static Site s;
    return s;
}

bool inside(const fs::path& realRoot, const fs::path& file) {
    std::error_code ec;
    auto real = fs::canonical(file, ec);
    if (ec) return false;
    auto rel = real.lexically_relative(realRoot);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& s = site();
    auto path = fuzz::text(data, size);
    auto found = wb::web::resolve(s.root, path);
    fuzz::expect(found.has_value(), "index.html exists, so something is always found");
    fuzz::expect(inside(s.realRoot, *found), "the file lies inside the client folder");

    wb::http::Request request;
    request.method = "GET";
    request.path = std::string(path);
    auto answer = s.files->serve(request);
    fuzz::expect(answer.has_value(), "serve answers whenever resolve finds a file");
    fuzz::expect(answer->body != "secret", "nothing outside the folder is served");
    return 0;
}
