// The recent-pages list each login keeps per workspace: most recent first, no repeats, at most `limit` long.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::navigation {

inline constexpr int kDefaultRecentLimit = 8;
inline constexpr int kMinRecentLimit = 1;
inline constexpr int kMaxRecentLimit = 50;
inline constexpr std::size_t kMaxPathBytes = 200;

// The list after visiting path: path first, its earlier place dropped, cut to limit.
std::vector<std::string> visit(std::vector<std::string> paths, const std::string& path, int limit);

// The first limit entries, with repeats and entries that are not page paths dropped (stored lists are
// read through this, so a damaged or older record never reaches the client).
std::vector<std::string> cut(const std::vector<std::string>& paths, int limit);

// Why text is not a page path of the client ("/accounts", "/settings/profile"), or nothing when it is one.
// Queries and fragments are not part of it: the client sends the normalised path.
std::optional<std::string> pathProblem(std::string_view path);

}  // namespace wb::navigation
