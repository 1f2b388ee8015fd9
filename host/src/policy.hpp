// Plain rules the bridge and the backend apply: which pages may talk to the host, which URLs the opener takes,
// how forwarded requests are shaped, where downloads go.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// True for a page on the host's own origin (or the development server in a development build).
bool is_trusted_page(std::string_view page_uri, std::string_view dev_server);

// The opener takes mailto, tel, http, https and the login-machine agent's vivavor scheme; nothing else.
bool opener_allows(std::string_view url);

// The lower-cased scheme of a URL, or "" when it has none.
std::string url_scheme(std::string_view url);

// True for an address on a name reserved for examples and tests (".example", ".invalid", ".test", ".localhost",
// example.com/.net/.org): the update endpoint of a build that was given no real one. Such a build asks nobody.
bool is_placeholder_address(std::string_view url);

// /api/v1 and everything under it goes to the service, never to the asset table.
bool is_service_path(std::string_view path);

// Service base ("http://127.0.0.1:8686") + request path + query taken from the full request URI.
std::string service_target(std::string_view service_base, std::string_view request_uri);

// The request headers passed on to the service; Cookie is never among them (the host's jar supplies it).
bool forward_request_header(std::string_view name);
// The response headers passed back to the page; Set-Cookie stays in the host.
bool forward_response_header(std::string_view name);

// A file name safe to create in the downloads folder: the last path component, without control characters,
// never "." or "..", "下载文件" when nothing usable is left.
std::string sanitize_file_name(std::string_view suggested);

// "<dir>/<name>", or "<dir>/<stem> (1)<ext>", "(2)", … — the first that `exists` reports free.
std::string unique_download_path(const std::string& dir, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists);

// "zh_CN.UTF-8" → "zh-CN"; "C"/"POSIX" → "en-US".
std::string bcp47_locale(std::string_view posix_locale);

}  // namespace host
