// The "stores" group of the tenant's quick search: stores by name, remark or platform identity. A result opens
// the stores page filtered by what matched.
#include <soci/soci.h>

#include <cctype>
#include <cstdio>

#include "channels/channels_feature.h"
#include "core/context.h"
#include "storage/sql.h"

namespace wb::channels {

namespace {

// Encodes bytes, not characters: a space becomes %20 and 店 becomes %E5%BA%97. The unsigned char
// matters, since isalnum is undefined for negative values and a sign-extended byte would print
// more than two digits.
std::string queryValue(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Any other status, unverified included, reads as not logged in.
const char* stateLabel(const std::string& status) {
    if (status == status::connecting) return "登录中";
    if (status == status::verified) return "已登录";
    if (status == status::expired) return "登录已失效";
    return "未登录";
}

}  // namespace

// Without the permission there is no group at all, which differs from a group with no hits.
std::optional<SearchGroup> storesGroup(soci::session& sql, const Principal& who, const SearchQuery& q) {
    if (!who.holds("platforms.view")) return std::nullopt;
    SearchGroup g{"stores", "店铺"};
    storage::Sql from(" FROM stores s LEFT JOIN platforms p ON p.code = s.channel_code WHERE s.tenant_id = ");
    from.bind(who.tenantId).text(" AND s.deleted_at IS NULL");
    // The same three columns as the keyword filter of storeList, so the page behind a result can
    // find what was found here.
    from.append(quick_search::everyTermIn(storage::dialectOf(sql), {"s.store_name", "s.notes", "s.external_user_id"}, q.terms));
    quick_search::fill(sql, g,
                       "s.id AS id, s.store_name AS store_name, s.notes AS notes, s.external_user_id AS external_user_id, "
                       "s.enabled AS enabled, s.connection_status AS connection_status, COALESCE(p.name, s.channel_code) AS channel_name, "
                       "COALESCE(p.enabled, 0) AS channel_enabled",
                       from, {"s.store_name", "s.external_user_id"}, "s.created_at, s.id", q, [&](const storage::Row& r) {
        auto name = r.text("store_name"), notes = r.text("notes"), external = r.text("external_user_id");
        auto channel = r.text("channel_name");
        // The same order as Store::title(); keep the two in step.
        auto label = !name.empty() ? name : !notes.empty() ? notes : channel;
        std::string description = channel + " · ";
        description += r.flag("enabled") && r.flag("channel_enabled") ? stateLabel(r.text("connection_status")) : "已停用";
        // The page's search reads remarks, identities and names alike: the store's own name (else what matched) finds it.
        std::string match;
        // The match is filled only when the label does not already show every term; the identity
        // is tried before the notes.
        if (!quick_search::containsAll(label, q.terms)) {
            match = quick_search::snippet(external, q.terms);
            if (match.empty()) match = quick_search::snippet(notes, q.terms);
        }
        // The platform's name is no candidate, although it may be the label: the page's keyword
        // does not search it.
        auto keyword = !name.empty() ? name : !external.empty() ? external : notes;
        g.items.push_back(quick_search::item(r.text("id"), label, description, match, "/stores?keyword=" + queryValue(keyword)));
    });
    return g;
}

}  // namespace wb::channels
