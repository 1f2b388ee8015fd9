// The one error type handlers throw. The router turns it into the error body {code, message, requestId}.
#pragma once

#include <stdexcept>
#include <string>

namespace wb {

struct ApiError : std::runtime_error {
    int status;
    std::string code;
    std::string message;  // Chinese, shown to the user
    std::string field;    // the request field at fault, if any

    ApiError(int status, std::string code, std::string message, std::string field = {})
        : std::runtime_error(code), status(status), code(std::move(code)), message(std::move(message)),
          field(std::move(field)) {}
};

// The codes used across the service, with their usual status and message. Handlers may pass a more specific
// message.
namespace errors {
ApiError validation(std::string field, std::string message);
ApiError unauthenticated();
ApiError workspaceEnded();
ApiError forbidden(std::string message = {});
ApiError notFound(std::string message = {});
ApiError conflict(std::string code, std::string message);
ApiError internal();
}  // namespace errors

}  // namespace wb
