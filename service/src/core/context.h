// What a handler sees of one request: the request, its parsed body, the signed-in principal and its
// permission test, and the storage. Anything else a handler needs (the password hasher, the key store) its
// feature receives when it binds its routes, so a feature reaches only what it declares.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/http.h"
#include "core/access_rule.h"

namespace wb::storage {
class Storage;
}

namespace soci {
class session;
}

namespace wb {

struct Route;

// The signed-in login and its current workspace, as the session middleware found them.
struct Principal {
    std::string sessionId;
    std::string cacheKey;  // identifies this computation of the principal (see IdentityCache)
    std::string loginId;
    std::string username;
    std::string kind;  // super_admin, platform_user, tenant_admin, employee
    bool mustChangeCredentials = false;
    std::string workspace;  // "platform" or "tenant"
    std::string tenantId;   // "" in the platform workspace
    bool workspaceValid = true;
    bool isAdmin = false;
    bool isSuperAdmin = false;
    bool catalogLocked = false;  // the platform's catalogue lock: no catalogue-managing key is held
    std::set<std::string> permissions;  // effective keys in the current workspace
    std::vector<std::string> roleIds, roleNames;

    // Of the login record.
    std::string displayName;
    std::string avatar;
    std::string homeTenantId;  // tenant logins: their one tenant

    // Of the current tenant (tenant workspace).
    std::string tenantName;
    std::string tenantCode;
    std::set<std::string> tenantScope;

    bool holds(std::string_view key) const {
        access::IdentityView view;
        view.platform = workspace == "platform";
        view.isAdmin = isAdmin;
        view.isSuperAdmin = isSuperAdmin;
        view.catalogLocked = catalogLocked;
        view.permissions = &permissions;
        return workspaceValid && access::holds(view, key);
    }
};

// What a handler returns: a JSON body (object or array) with a status, or 204.
struct Reply {
    int status = 200;
    nlohmann::json body;
    bool empty = false;
    std::string serialised;  // when set, sent instead of body (already JSON text)
    std::string mediaType;     // when set, serialised is sent as this type instead of JSON (pictures)
    std::string cacheControl;  // "" means no-store

    Reply() : body(nlohmann::json::object()) {}
    Reply(nlohmann::json b, int s = 200) : status(s), body(std::move(b)) {}  // NOLINT: implicit on purpose
    static Reply json(std::string text) {
        Reply r;
        r.serialised = std::move(text);
        return r;
    }
    // Bytes of another type, e.g. a stored picture. Answers whose address changes with their content may be
    // cached ("private, max-age=31536000, immutable").
    static Reply file(std::string bytes, std::string mediaType, std::string cacheControl = {}) {
        Reply r;
        r.serialised = std::move(bytes);
        r.mediaType = std::move(mediaType);
        r.cacheControl = std::move(cacheControl);
        return r;
    }
    static Reply noContent() {
        Reply r;
        r.status = 204;
        r.empty = true;
        return r;
    }
};

class RequestContext {
public:
    RequestContext(const http::Request& request, std::string requestId, storage::Storage& storage)
        : request(request), requestId(std::move(requestId)), storage(storage) {}

    const http::Request& request;
    const std::string requestId;
    storage::Storage& storage;
    const Route* route = nullptr;  // the matched route (its pattern goes into the operation log)

    std::map<std::string, std::string> params;  // path parameters, decoded
    nlohmann::json body;                        // parsed request body (decrypted if it came encrypted); null if none
    bool bodyWasEncrypted = false;
    std::string bodyPlaintext;                  // the JSON text the body was parsed from (idempotency fingerprint)
    std::shared_ptr<const Principal> principal;  // shared with the identity cache

    // Set by the pipeline when the request carries an Idempotency-Key: stores the answer in the transaction of
    // the change that produced it, so a crash between the two can never free the key. Returns false when the
    // change ran without a claim (nothing to store).
    std::function<bool(soci::session&, Reply&)> storeAnswer;
    bool answerStored = false;

    // Extra response headers, e.g. Set-Cookie from sign-in. Set-Cookie and Retry-After also go out with errors.
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    // Holds the answer back (repeated failed sign-ins); the transport waits without blocking a thread.
    std::chrono::milliseconds answerDelay{0};

    const Principal& who() const {
        if (!principal) throw ApiError(codes::unauthenticated);
        return *principal;
    }
    bool can(std::string_view key) const { return principal && principal->holds(key); }
    const std::string& param(const std::string& name) const {
        static const std::string none;
        auto it = params.find(name);
        return it == params.end() ? none : it->second;
    }
    std::vector<std::pair<std::string, std::string>> query() const { return http::parseQuery(request.query); }
};

}  // namespace wb
