// The one error type handlers throw, and the catalogue of every error code with its HTTP status and default
// Chinese message. The pipeline turns an ApiError into the body {code, message, requestId[, field]}.
//
//   throw ApiError(codes::notFound);                                  // default message
//   throw ApiError(codes::invalid, "请输入游戏名称", "name");           // own message, naming the field
//   throw ApiError(codes::conflict, "已有同名的游戏");
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace wb {

// One entry of the catalogue. Codes are UPPER_SNAKE; the message is what the user sees when the thrower gives
// none.
struct ErrorKind {
    int status;
    std::string_view code;
    std::string_view message;
};

struct ApiError : std::runtime_error {
    int status;
    std::string code;
    std::string message;  // Chinese, shown to the user
    std::string field;    // the request field at fault, if any

    explicit ApiError(const ErrorKind& kind, std::string message = {}, std::string field = {})
        : std::runtime_error(std::string(kind.code)), status(kind.status), code(kind.code),
          message(message.empty() ? std::string(kind.message) : std::move(message)), field(std::move(field)) {}
};

// Every code the service answers with. A feature adds its codes here, so the table in docs/service.md and this
// list stay one.
namespace codes {
// 400
inline constexpr ErrorKind invalid{400, "VALIDATION_FAILED", "请求内容不符合要求"};
inline constexpr ErrorKind invalidJson{400, "INVALID_JSON", "请求内容不是有效的 JSON"};
inline constexpr ErrorKind jweInvalid{400, "JWE_INVALID", "加密请求无法解密，请刷新页面后重试"};
inline constexpr ErrorKind badRequest{400, "BAD_REQUEST", "请求格式无效"};
// 401
inline constexpr ErrorKind invalidCredentials{401, "INVALID_CREDENTIALS", "账号或密码错误"};
inline constexpr ErrorKind unauthenticated{401, "UNAUTHENTICATED", "登录已失效，请重新登录"};
inline constexpr ErrorKind workspaceEnded{401, "WORKSPACE_ENDED", "当前工作区已失效，请重新选择工作区"};
// 403
inline constexpr ErrorKind forbidden{403, "FORBIDDEN", "没有权限执行此操作"};
inline constexpr ErrorKind accountDisabled{403, "ACCOUNT_DISABLED", "账号已停用，请联系所属租户或平台管理员"};
inline constexpr ErrorKind tenantDisabled{403, "TENANT_DISABLED", "所属租户已停用，请联系平台管理员"};
inline constexpr ErrorKind registrationClosed{403, "REGISTRATION_CLOSED", "平台暂未开放注册，请联系平台开通账号"};
inline constexpr ErrorKind mustChangeCredentials{403, "MUST_CHANGE_CREDENTIALS", "请先设置新的登录账号和密码"};
inline constexpr ErrorKind originForbidden{403, "ORIGIN_FORBIDDEN", "请求来源不受信任，已拒绝"};
// 404, 405
inline constexpr ErrorKind notFound{404, "NOT_FOUND", "记录不存在或已被删除"};
inline constexpr ErrorKind noSuchEndpoint{404, "NOT_FOUND", "接口不存在"};
inline constexpr ErrorKind methodNotAllowed{405, "METHOD_NOT_ALLOWED", "不支持该请求方法"};
// 409
inline constexpr ErrorKind conflict{409, "CONFLICT", "操作与当前数据冲突，请刷新后重试"};
inline constexpr ErrorKind duplicate{409, "DUPLICATE", "已存在相同的记录"};
inline constexpr ErrorKind staleVersion{409, "VERSION_CONFLICT", "数据已被其他人修改，请刷新后重试"};
inline constexpr ErrorKind usernameTaken{409, "USERNAME_TAKEN", "该登录账号已被使用"};
inline constexpr ErrorKind tenantMaintenance{409, "TENANT_MAINTENANCE", "该租户正在维护或已停用，暂时无法进入"};
inline constexpr ErrorKind credentialsAlreadyChanged{409, "CREDENTIALS_ALREADY_CHANGED", "初始凭据已修改，无需再次设置"};
inline constexpr ErrorKind idempotencyKeyReused{409, "IDEMPOTENCY_KEY_REUSED", "该幂等键已用于内容不同的请求"};
inline constexpr ErrorKind idempotencyInProgress{409, "IDEMPOTENCY_IN_PROGRESS", "相同的请求正在处理中，请稍后查看结果"};
inline constexpr ErrorKind agentMissing{409, "AGENT_MISSING", "尚未有登录机上线"};
inline constexpr ErrorKind agentOffline{409, "AGENT_OFFLINE", "登录机当前不在线，请先打开登录机"};
inline constexpr ErrorKind inUse{409, "IN_USE", "已有账号使用，不能删除或修改"};
inline constexpr ErrorKind accountDuplicate{409, "ACCOUNT_DUPLICATE", "该游戏账号已在库，不能重复录入"};
// 413, 415, 429
inline constexpr ErrorKind payloadTooLarge{413, "PAYLOAD_TOO_LARGE", "请求内容过大"};
inline constexpr ErrorKind encryptionRequired{415, "ENCRYPTION_REQUIRED", "该请求必须加密发送，请刷新页面后重试"};
inline constexpr ErrorKind unsupportedMediaType{415, "UNSUPPORTED_MEDIA_TYPE", "请求内容类型必须为 application/json"};
inline constexpr ErrorKind rateLimited{429, "RATE_LIMITED", "操作过于频繁，请稍后再试"};
// 5xx
inline constexpr ErrorKind internal{500, "INTERNAL_ERROR", "服务内部错误，请稍后重试"};
inline constexpr ErrorKind unavailable{503, "SERVICE_UNAVAILABLE", "服务暂时不可用，请稍后重试"};
}  // namespace codes

}  // namespace wb
