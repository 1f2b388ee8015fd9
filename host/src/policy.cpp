/*
 * Holds the host's decisions about text: which pages count as its own, which addresses may be
 * opened, what is forwarded to the service, and how file names and locales are formed. The
 * functions keep no changing state and reach no file or network themselves; unique_download_path()
 * asks its callback whether a file exists.
 */
#include "policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "config.hpp"

namespace host {

namespace {
std::string lower(std::string_view s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7f can be as plain char.
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool on_origin(std::string_view uri, std::string_view origin) {
  // An empty origin has to be refused explicitly, since every address starts with it.
  if (origin.empty() || !uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}
}  // namespace

bool is_trusted_page(std::string_view page_uri, std::string_view dev_server) {
  return on_origin(page_uri, kAppOrigin) || on_origin(page_uri, dev_server);
}

// Gives the scheme in lower case, or "" if there is none: "MAILTO:a" gives "mailto", while "a/b:c"
// gives "" because a slash cannot be part of a scheme.
std::string url_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = url[i];
    if (!(std::isalnum(c) || ((c == '+' || c == '-' || c == '.') && i > 0))) return "";
  }
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  return lower(url.substr(0, colon));
}

bool opener_allows(std::string_view url) {
  // Control characters and spaces have no place in a URL handed to the system.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;
  std::string scheme = url_scheme(url);
  if (scheme == "http" || scheme == "https") {
    auto rest = url.substr(scheme.size() + 1);
    return rest.starts_with("//") && rest.size() > 2;
  }
  return (scheme == "mailto" || scheme == "tel" || scheme == "vivavor") && url.size() > scheme.size() + 1;
}

bool is_placeholder_address(std::string_view url) {
  auto at = url.find("://");
  if (at == std::string_view::npos) return true;
  std::string_view rest = url.substr(at + 3);
  std::string host(rest.substr(0, rest.find_first_of("/?#")));
  if (auto user = host.rfind('@'); user != std::string::npos) host.erase(0, user + 1);
  // A bracketed IPv6 address has colons of its own, so it is left whole.
  if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return true;
  // The added dot limits the match to whole labels: a.test matches, mytest does not.
  for (std::string_view name : {"example", "invalid", "test", "localhost"})
    if (host == name || host.ends_with("." + std::string(name))) return true;
  for (std::string_view name : {"example.com", "example.net", "example.org"})
    if (host == name || host.ends_with("." + std::string(name))) return true;
  return false;
}

// The character after the prefix is checked so that /api/v10 is not taken for the service.
bool is_service_path(std::string_view path) {
  return path == "/api/v1" || path.starts_with("/api/v1/") || path.starts_with("/api/v1?");
}

std::string service_target(std::string_view service_base, std::string_view request_uri) {
  // request_uri is "app://localhost/api/v1/…?…"; keep path and query, drop any fragment.
  std::string_view rest = request_uri;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  }
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string base(service_base);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(rest);
}

// An allow list: a header not named here, such as Cookie or Authorization, stays behind. Case does
// not matter.
bool forward_request_header(std::string_view name) {
  static const std::array<std::string_view, 10> allowed = {
      "accept",        "accept-language", "content-type", "idempotency-key", "user-agent",
      "x-request-id",  "if-none-match",   "if-match",     "cache-control",   "x-requested-with"};
  std::string n = lower(name);
  return std::find(allowed.begin(), allowed.end(), n) != allowed.end();
}

bool forward_response_header(std::string_view name) {
  std::string n = lower(name);
  // Hop-by-hop headers and the body framing belong to the host's own connection.
  static const std::array<std::string_view, 9> dropped = {
      "set-cookie", "set-cookie2", "connection", "keep-alive", "transfer-encoding",
      "content-length", "content-encoding", "upgrade", "proxy-connection"};
  // The reverse of the request rule: unknown response headers pass and only the listed ones are
  // dropped.
  return std::find(dropped.begin(), dropped.end(), n) == dropped.end();
}

// Reduces a suggestion to a bare name. "../../.bashrc " loses its folders, then the trailing
// space, then the leading dot, and ends as "bashrc".
std::string sanitize_file_name(std::string_view suggested) {
  std::string_view name = suggested;
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f && c != ':') out += static_cast<char>(c);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  while (!out.empty() && (out.front() == ' ' || out.front() == '.')) out.erase(0, 1);
  // Names such as ".." are trimmed to nothing and get this fallback, so the result is never empty.
  if (out.empty()) out = "下载文件";
  return out;
}

std::string unique_download_path(const std::string& dir, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists) {
  std::string name = sanitize_file_name(suggested);
  std::string base = dir;
  if (base.empty() || base.back() != '/') base += '/';
  if (!exists(base + name)) return base + name;
  // Only the last dot splits the name: if a.tar.gz is taken, the next try is "a.tar (1).gz". A
  // name without a dot gets the number at its end.
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  // Counts up until the callback reports a free name; there is no upper limit, so the callback
  // must say no at some point.
  for (int i = 1;; ++i) {
    std::string candidate = base + stem + " (" + std::to_string(i) + ")" + ext;
    if (!exists(candidate)) return candidate;
  }
}

std::string bcp47_locale(std::string_view posix) {
  // Cuts the encoding and modifier: zh_CN.UTF-8 becomes zh-CN and de_DE@euro becomes de-DE.
  // C.UTF-8 is cut to C and so gives en-US.
  auto end = posix.find_first_of(".@");
  std::string tag(posix.substr(0, end));
  if (tag.empty() || tag == "C" || tag == "POSIX") return "en-US";
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

}  // namespace host
