/*
 * Builds ApiError values with fixed statuses, codes and Chinese messages. These functions only
 * return the error; nothing happens until the caller throws it.
 */
#include "core/errors.h"

namespace wb::errors {

ApiError validation(std::string field, std::string message) {
    return ApiError(400, "VALIDATION_FAILED", std::move(message), std::move(field));
}

ApiError unauthenticated() { return ApiError(401, "UNAUTHENTICATED", "登录已失效，请重新登录"); }

ApiError workspaceEnded() { return ApiError(401, "WORKSPACE_ENDED", "当前工作区已失效，请重新选择工作区"); }

// An empty message selects the default text.
ApiError forbidden(std::string message) {
    return ApiError(403, "FORBIDDEN", message.empty() ? "没有权限执行此操作" : std::move(message));
}

ApiError notFound(std::string message) {
    return ApiError(404, "NOT_FOUND", message.empty() ? "记录不存在或已被删除" : std::move(message));
}

// The caller supplies both code and message; neither has a fallback here.
ApiError conflict(std::string code, std::string message) { return ApiError(409, std::move(code), std::move(message)); }

ApiError internal() { return ApiError(500, "INTERNAL_ERROR", "服务内部错误，请稍后重试"); }

}  // namespace wb::errors
