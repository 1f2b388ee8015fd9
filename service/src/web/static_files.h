// Serves the built client from a folder with the same lookup order as the desktop host's asset table, so
// history-style client routes survive a reload.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.h"

namespace wb::web {

// Resolves a request path to a file below root: percent-decode, drop one leading "/", empty means
// "index.html"; then the path, the path + ".html", the path + "/index.html", else "index.html". Returns nothing
// when even index.html is missing. Never leaves root.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& root, std::string_view requestPath);

std::string contentType(const std::filesystem::path& file);

class StaticFiles {
public:
    explicit StaticFiles(std::filesystem::path root);
    // GET/HEAD only (the caller answers other methods). Nothing when no file, not even index.html, exists.
    std::optional<http::Response> serve(const http::Request& request) const;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace wb::web
