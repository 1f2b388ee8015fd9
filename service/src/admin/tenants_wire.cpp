/*
 * Turns tenant records into JSON, with one shape for active tenants and a shorter one for deleted
 * ones.
 */
#include "admin/tenants_wire.h"

#include "tools/crypto.h"

namespace wb::tenants {

nlohmann::json toJson(const TenantRecord& t) {
    nlohmann::json out = {{"id", t.id},
                          {"name", t.name},
                          {"code", t.code},
                          {"enabled", t.enabled},
                          {"customerService", t.customerService},
                          {"bindingCode", t.bindingCode},
                          {"loginUsername", t.loginUsername},
                          // Records linked to the platform itself are never made here.
                          {"isSuperAdmin", false}};
    // Leaving the key out and sending an empty array mean different things: absent is the whole
    // catalogue, while [] is a scope with no permissions.
    if (t.permissions) out["permissions"] = *t.permissions;
    return out;
}

nlohmann::json deletedJson(const TenantRecord& t) {
    return {{"id", t.id},
            {"name", t.name},
            {"code", t.code},
            {"deletedAt", tools::isoTime(t.deletedAt)},
            {"deletedBy", t.deletedBy}};
}

}  // namespace wb::tenants
