/*
 * Keeps a list of visited paths newest first, without repeats and within a limit, and decides
 * which paths are acceptable.
 */
#include "navigation/recent_paths.h"

#include <algorithm>

#include "tools/encoding.h"

namespace wb::navigation {

// Visiting /b in /a, /b, /c with limit 3 gives /b, /a, /c.
std::vector<std::string> visit(std::vector<std::string> paths, const std::string& path, int limit) {
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    return cut(paths, limit);
}

std::vector<std::string> cut(const std::vector<std::string>& paths, int limit) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        if (static_cast<int>(out.size()) >= limit) break;
        // Skipped entries don't count towards the limit, so valid ones further back move up.
        if (pathProblem(p)) continue;
        if (std::find(out.begin(), out.end(), p) != out.end()) continue;
        out.push_back(p);
    }
    return out;
}

std::optional<std::string> pathProblem(std::string_view path) {
    if (path.empty()) return "请提供页面路径";
    if (path.size() > kMaxPathBytes) return "页面路径过长";
    if (!tools::isValidUtf8(path)) return "页面路径不是有效的文本";
    // Browsers read a leading // as the start of a host name, not as a path.
    if (path.front() != '/' || path.starts_with("//")) return "页面路径必须以 / 开头";
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f || c == ' ' || c == '\\') return "页面路径不能包含空白或反斜杠";
        if (c == '?' || c == '#') return "页面路径不能包含查询参数";
    }
    return std::nullopt;
}

}  // namespace wb::navigation
