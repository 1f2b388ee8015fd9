/*
 * Reads and writes game accounts and the tables around them: tags, screenshots, the change log,
 * the latest source of each field, and the record of credential reads. One table of field
 * descriptions drives creation as well as updates, so a plain field is inserted, compared, logged
 * and given a source by the same entry. Reads turn rows into GameAccount objects and then attach
 * tags and cover in a second step. Writes go through a Change, which supplies the session, tenant,
 * login and a single timestamp shared by all rows of that write. Queries are bound to a tenant id,
 * and updates are gated on the record's version before side tables are touched.
 */
#include "inventory/accounts_repository.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "catalog/references.h"
#include "core/change.h"
#include "inventory/credential_vault.h"
#include "storage/storage.h"
#include "tools/amounts.h"
#include "tools/crypto.h"

namespace wb::inventory {

using storage::Sql;
using storage::Value;

namespace {

Value optionalText(const std::optional<std::string>& v) { return storage::optionalValue(v); }
Value optionalInt(const std::optional<std::int64_t>& v) { return storage::optionalValue(v); }

// An unset amount shows as empty text, so a log row that goes from unset to zero still shows a
// difference.
std::string showCents(const std::optional<std::int64_t>& c) { return c ? tools::formatCents(*c) : ""; }
std::string showTime(const std::optional<std::int64_t>& t) { return t ? tools::isoTime(*t) : ""; }
std::string showFlag(bool b) { return b ? "是" : "否"; }
// Strings are shown without JSON quotes and null as empty text; anything else is dumped, so a list
// of a and b shows as ["a","b"].
std::string showJson(const nlohmann::json& v) {
    if (v.is_null()) return "";
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
}

// One stored field of the record: its wire name, its column, the value written and the text the change log
// shows. The game attributes, tags and the password are handled apart (one log row per attribute, a side
// table, a value that is never shown).
struct Field {
    // Also the key under which the change log and the field sources store this field, so renaming
    // it would detach the rows already written.
    const char* field;
    const char* column;
    // Used twice: bound into the SQL statement, and compared by same() to decide whether the field
    // changed.
    std::function<Value(const GameAccount&)> value;
    // For the log only; two different values may share one text without the change being missed,
    // as the comparison uses value.
    std::function<std::string(const GameAccount&)> shown;
};

// Adding an entry here makes createAccount insert the column and record its source, and makes
// updateAccount compare, write and log it. The column must also be added to accountColumns and
// accountFromRow, or it would be written but not read back. Id, number, version and the creation
// and update stamps are absent on purpose of the diff: changing them on the after record has no
// effect in updateAccount. The list is built once, on the first call.
const std::vector<Field>& fields() {
    static const std::vector<Field> f = {
        {"gameId", "game_id", [](auto& a) { return Value(a.gameId); }, [](auto& a) { return a.gameId; }},
        {"accountType", "account_type", [](auto& a) { return Value(a.accountType); }, [](auto& a) { return a.accountType; }},
        {"serverId", "server_id", [](auto& a) { return Value(a.serverId); }, [](auto& a) { return a.serverId; }},
        {"loginAccount", "login_account", [](auto& a) { return Value(a.loginAccount); }, [](auto& a) { return a.loginAccount; }},
        {"uid", "uid", [](auto& a) { return Value(a.uid); }, [](auto& a) { return a.uid; }},
        {"realNameStatus", "real_name_status", [](auto& a) { return Value(a.realNameStatus); }, [](auto& a) { return a.realNameStatus; }},
        {"boundPhone", "bound_phone", [](auto& a) { return Value(a.boundPhone); }, [](auto& a) { return a.boundPhone; }},
        {"sellerPhone", "seller_phone", [](auto& a) { return Value(a.sellerPhone); }, [](auto& a) { return a.sellerPhone; }},
        {"rebindAt", "rebind_at", [](auto& a) { return optionalText(a.rebindAt); }, [](auto& a) { return a.rebindAt.value_or(""); }},
        {"status", "status", [](auto& a) { return Value(a.status); }, [](auto& a) { return a.status; }},
        {"accountStatus", "account_status", [](auto& a) { return Value(a.accountStatus); }, [](auto& a) { return a.accountStatus; }},
        {"problemReason", "problem_reason", [](auto& a) { return Value(a.problemReason); }, [](auto& a) { return a.problemReason; }},
        {"voidReason", "void_reason", [](auto& a) { return Value(a.voidReason); }, [](auto& a) { return a.voidReason; }},
        {"voidSource", "void_source", [](auto& a) { return Value(a.voidSource); }, [](auto& a) { return a.voidSource; }},
        {"mergedInto", "merged_into", [](auto& a) { return Value(a.mergedInto); }, [](auto& a) { return a.mergedInto; }},
        {"costPrice", "cost_cents", [](auto& a) { return optionalInt(a.costCents); }, [](auto& a) { return showCents(a.costCents); }},
        {"sellingPrice", "price_cents", [](auto& a) { return optionalInt(a.priceCents); }, [](auto& a) { return showCents(a.priceCents); }},
        {"negotiable", "negotiable", [](auto& a) { return Value(std::int64_t{a.negotiable ? 1 : 0}); }, [](auto& a) { return showFlag(a.negotiable); }},
        {"recoveryEmployeeId", "recovery_employee_id", [](auto& a) { return Value(a.recoveryEmployeeId); }, [](auto& a) { return a.recoveryEmployeeId; }},
        {"recoveryChannelId", "recovery_channel_id", [](auto& a) { return Value(a.recoveryChannelId); }, [](auto& a) { return a.recoveryChannelId; }},
        {"recoveryPaidAt", "recovery_paid_at", [](auto& a) { return optionalInt(a.recoveryPaidAt); }, [](auto& a) { return showTime(a.recoveryPaidAt); }},
        {"recoveryStatus", "recovery_status", [](auto& a) { return optionalText(a.recoveryStatus); }, [](auto& a) { return a.recoveryStatus.value_or(""); }},
        {"distributionTagId", "distribution_tag_id", [](auto& a) { return Value(a.distributionTagId); }, [](auto& a) { return a.distributionTagId; }},
        {"productTitle", "product_title", [](auto& a) { return Value(a.productTitle); }, [](auto& a) { return a.productTitle; }},
        {"productDescription", "product_description", [](auto& a) { return Value(a.productDescription); }, [](auto& a) { return a.productDescription; }},
        {"notes", "notes", [](auto& a) { return Value(a.notes); }, [](auto& a) { return a.notes; }},
        {"acquiredAt", "acquired_at", [](auto& a) { return optionalInt(a.acquiredAt); }, [](auto& a) { return showTime(a.acquiredAt); }},
        {"stockedAt", "stocked_at", [](auto& a) { return optionalInt(a.stockedAt); }, [](auto& a) { return showTime(a.stockedAt); }},
        {"listedAt", "listed_at", [](auto& a) { return optionalInt(a.listedAt); }, [](auto& a) { return showTime(a.listedAt); }},
        {"dataSource", "data_source", [](auto& a) { return Value(a.dataSource); }, [](auto& a) { return a.dataSource; }},
        {"syncSource", "sync_source", [](auto& a) { return Value(a.syncSource); }, [](auto& a) { return a.syncSource; }},
        {"sourceNumber", "source_number", [](auto& a) { return Value(a.sourceNumber); }, [](auto& a) { return a.sourceNumber; }},
        {"saleListingId", "sale_listing_id", [](auto& a) { return Value(a.saleListingId); }, [](auto& a) { return a.saleListingId; }},
    };
    return f;
}

// Values of different kinds count as different, so a cost going from null to 0 is a change. The
// index check also has to come first because std::get on the other value would throw if it held
// another type.
bool same(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Two nulls are equal here, unlike in SQL, so a field that stays unset is not written
            // or logged.
            if constexpr (std::is_same_v<T, storage::Null>) return true;
            else return x == std::get<T>(b);
        },
        a);
}

// Fields whose value counts as unset (no provenance is recorded for them on creation).
bool isUnset(const Value& v) {
    // Numbers are not treated as unset even when zero: a cost of 0 gets a source, a null cost does
    // not.
    if (std::holds_alternative<storage::Null>(v)) return true;
    if (auto* s = std::get_if<std::string>(&v)) return s->empty();
    return false;
}

// Fields the creation itself sets, not a source of data.
bool isBookkeeping(std::string_view field) {
    // Negotiable has to be named here because it is stored as 0 or 1 and would therefore pass
    // isUnset on each creation.
    return field == "status" || field == "accountStatus" || field == "dataSource" || field == "negotiable";
}

// An attribute set to null counts as absent. The ids come out in key order, since nlohmann::json
// keeps object keys sorted by default, which lets updateAccount compare two results directly.
std::vector<std::string> attributeIdsWithValues(const nlohmann::json& attributes) {
    std::vector<std::string> out;
    if (!attributes.is_object()) return out;
    for (const auto& [id, value] : attributes.items())
        if (!value.is_null()) out.push_back(id);
    return out;
}

// Hands the catalogue the account's complete current set of references, not a difference, so it is
// called with the record as it stands after the write.
void reportReferences(Change& c, const GameAccount& a) {
    catalog::recordAccount(c.sql, c.tenantId(), a.id,
                           {a.gameId, a.accountType, a.serverId, attributeIdsWithValues(a.gameAttributes)});
}

// Replaces the whole set: the old rows go first, then one row is inserted per entry. Duplicates
// are not filtered here, so callers pass a list that went through sortedUnique; an empty list
// simply removes all tags.
void writeTags(soci::session& sql, const std::string& tenantId, const std::string& accountId,
               const std::vector<std::string>& tags) {
    storage::exec(sql, Sql("DELETE FROM game_account_tags WHERE tenant_id = ").bind(tenantId).text(" AND account_id = ").bind(accountId));
    for (const auto& tag : tags)
        storage::insert(sql, "game_account_tags", {{"tenant_id", tenantId}, {"account_id", accountId}, {"tag_id", tag}});
}

// Takes a copy, so the caller's list keeps its order. Sorting comes first because std::unique
// drops only neighbouring duplicates: b, a, b becomes a, b.
std::vector<std::string> sortedUnique(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Keeps one row per account and field, holding the latest source and time. An earlier source is
// overwritten; the history stays in game_account_changes.
void upsertSource(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                  const std::string& field, const std::string& source, std::int64_t at) {
    storage::exec(sql, Sql("INSERT INTO game_account_field_sources (tenant_id, account_id, field, source, at) VALUES (")
                           .bind(tenantId).text(", ").bind(accountId).text(", ").bind(field).text(", ").bind(source)
                           .text(", ").bind(at)
                           .text(") ON CONFLICT (tenant_id, account_id, field) DO UPDATE SET source = excluded.source, at = excluded.at"));
}

}  // namespace

// The names carry the prefix "a.", so each query using this list must alias game_accounts as a.
// accountFromRow reads the same columns by name, so the two have to change together.
const std::string& accountColumns() {
    static const std::string columns =
        "a.id, a.tenant_id, a.number, a.number_seq, a.version, a.game_id, a.account_type, a.server_id, a.login_account, "
        "a.password_sealed, a.uid, a.real_name_status, a.bound_phone, a.seller_phone, a.rebind_at, a.status, "
        "a.account_status, a.problem_reason, a.void_reason, a.void_source, a.merged_into, a.cost_cents, a.price_cents, "
        "a.negotiable, a.recovery_employee_id, a.recovery_channel_id, a.recovery_paid_at, a.recovery_status, "
        "a.distribution_tag_id, a.product_title, a.product_description, a.notes, a.game_attributes, a.acquired_at, "
        "a.stocked_at, a.listed_at, a.created_at, a.updated_at, a.created_by, a.updated_by, a.data_source, "
        "a.sync_source, a.source_number, a.sale_listing_id";
    return columns;
}

// Fills what the account row itself holds. Tags and cover live in other tables and stay empty
// until loadAttachments has run.
GameAccount accountFromRow(const storage::Row& r) {
    GameAccount a;
    a.id = r.text("id");
    a.tenantId = r.text("tenant_id");
    a.number = r.text("number");
    a.numberSeq = r.integer("number_seq");
    a.version = r.integer("version");
    a.gameId = r.text("game_id");
    a.accountType = r.text("account_type");
    a.serverId = r.text("server_id");
    a.loginAccount = r.text("login_account");
    a.passwordSealed = r.optionalText("password_sealed");
    a.uid = r.text("uid");
    a.realNameStatus = r.text("real_name_status");
    a.boundPhone = r.text("bound_phone");
    a.sellerPhone = r.text("seller_phone");
    a.rebindAt = r.optionalText("rebind_at");
    a.status = r.text("status");
    a.accountStatus = r.text("account_status");
    a.problemReason = r.text("problem_reason");
    a.voidReason = r.text("void_reason");
    a.voidSource = r.text("void_source");
    a.mergedInto = r.text("merged_into");
    a.costCents = r.optionalInteger("cost_cents");
    a.priceCents = r.optionalInteger("price_cents");
    a.negotiable = r.flag("negotiable");
    a.recoveryEmployeeId = r.text("recovery_employee_id");
    a.recoveryChannelId = r.text("recovery_channel_id");
    a.recoveryPaidAt = r.optionalInteger("recovery_paid_at");
    a.recoveryStatus = r.optionalText("recovery_status");
    a.distributionTagId = r.text("distribution_tag_id");
    a.productTitle = r.text("product_title");
    a.productDescription = r.text("product_description");
    a.notes = r.text("notes");
    // Parsing with exceptions turned off yields a discarded value for malformed text. The next
    // line turns that, and any JSON that is not an object, into an empty object, which
    // updateAccount needs because it looks attributes up by key.
    a.gameAttributes = nlohmann::json::parse(r.text("game_attributes"), nullptr, false);
    if (!a.gameAttributes.is_object()) a.gameAttributes = nlohmann::json::object();
    a.acquiredAt = r.optionalInteger("acquired_at");
    a.stockedAt = r.optionalInteger("stocked_at");
    a.listedAt = r.optionalInteger("listed_at");
    a.createdAt = r.integer("created_at");
    a.updatedAt = r.integer("updated_at");
    a.createdBy = r.text("created_by");
    a.updatedBy = r.text("updated_by");
    a.dataSource = r.text("data_source");
    a.syncSource = r.text("sync_source");
    a.sourceNumber = r.text("source_number");
    a.saleListingId = r.text("sale_listing_id");
    return a;
}

// Fills tags and cover for a whole batch with two queries instead of two per account. The map
// holds pointers into the vector, so the vector must not grow or shrink meanwhile, and ids must be
// distinct: of two entries with one id only the later would be filled. Covers arrive oldest first
// and each overwrites the one before, which leaves the newest.
void loadAttachments(soci::session& sql, const std::string& tenantId, std::vector<GameAccount>& accounts) {
    if (accounts.empty()) return;
    std::vector<std::string> ids;
    std::map<std::string, GameAccount*> byId;
    for (auto& a : accounts) {
        ids.push_back(a.id);
        byId[a.id] = &a;
        // Cleared first, because the tag query appends; a second call on the same accounts would
        // otherwise double the tags.
        a.tagIds.clear();
        a.coverScreenshotId.clear();
    }
    storage::each(sql,
                  Sql("SELECT account_id, tag_id FROM game_account_tags WHERE tenant_id = ").bind(tenantId)
                      .text(" AND account_id IN ").bindList(ids).text(" ORDER BY tag_id"),
                  [&](const storage::Row& r) { byId[r.text("account_id")]->tagIds.push_back(r.text("tag_id")); });
    // The cover is the newest live image of purpose cover (a new one supersedes the old, but be sure).
    storage::each(sql,
                  Sql("SELECT account_id, id FROM game_account_screenshots WHERE tenant_id = ").bind(tenantId)
                      .text(" AND account_id IN ").bindList(ids)
                      .text(" AND purpose = 'cover' AND superseded_at IS NULL AND deleted_at IS NULL ORDER BY created_at, id"),
                  [&](const storage::Row& r) { byId[r.text("account_id")]->coverScreenshotId = r.text("id"); });
}

std::optional<GameAccount> findAccount(soci::session& sql, const std::string& tenantId, const std::string& id) {
    auto found = findAccounts(sql, tenantId, {id});
    if (found.empty()) return std::nullopt;
    return std::move(found.begin()->second);
}

// An id that does not exist, is deleted or belongs to another tenant is simply missing from the
// result, so callers must check for it. Ids may repeat in the input. The map is ordered by id, not
// by the order asked for.
std::map<std::string, GameAccount> findAccounts(soci::session& sql, const std::string& tenantId,
                                                const std::vector<std::string>& ids) {
    std::map<std::string, GameAccount> out;
    if (ids.empty()) return out;
    auto rows = storage::all(sql,
                             Sql("SELECT " + accountColumns() + " FROM game_accounts a WHERE a.tenant_id = ").bind(tenantId)
                                 .text(" AND a.deleted_at IS NULL AND a.id IN ").bindList(sortedUnique(ids)),
                             accountFromRow);
    // Has to run while the accounts are still in the vector, before they are moved into the map.
    loadAttachments(sql, tenantId, rows);
    for (auto& a : rows) out.emplace(a.id, std::move(a));
    return out;
}

// Reserves a run of consecutive numbers for the tenant and returns the first; the caller owns that
// one and the count - 1 after it. With last_value at 41 and a count of 3, the counter moves to 44
// and 42 is returned, giving 42 to 44. A tenant without a row starts with last_value 3 and gets 1
// to 3.
std::int64_t reserveNumbers(soci::session& sql, const std::string& tenantId, std::int64_t count) {
    if (count < 1) throw std::logic_error("reserveNumbers needs a positive count");
    storage::exec(sql, Sql("INSERT INTO game_account_numbers (tenant_id, last_value) VALUES (").bind(tenantId).text(", ")
                           .bind(count)
                           .text(") ON CONFLICT (tenant_id) DO UPDATE SET last_value = game_account_numbers.last_value + ")
                           .bind(count));
    // The counter already includes this reservation, hence the + 1 when stepping back to its first
    // number.
    auto last = storage::scalar(sql, Sql("SELECT last_value FROM game_account_numbers WHERE tenant_id = ").bind(tenantId));
    return last - count + 1;
}

// Completes the caller's record in place: id, tenant, number, sealed password, version and stamps
// are set on a as well as stored. Creation records field sources but writes no change log rows,
// since there is no earlier value to show.
void createAccount(Change& c, GameAccount& a, const WriteNote& note, const std::optional<std::string>& password,
                   const CredentialVault* vault) {
    const auto& tenantId = c.tenantId();
    if (tenantId.empty()) throw std::logic_error("accounts are created in a tenant");
    // The id must be settled before the password is sealed, because it is passed to seal together
    // with the tenant.
    if (a.id.empty()) a.id = tools::newId();
    a.tenantId = tenantId;
    // Zero means no number yet. A caller creating many accounts can take a range from
    // reserveNumbers and set numberSeq on each, which skips the counter here.
    if (a.numberSeq == 0) a.numberSeq = reserveNumbers(c.sql, tenantId);
    a.number = formatNumber(a.numberSeq);
    if (password) {
        if (!vault) throw std::logic_error("a password needs the credential vault");
        a.passwordSealed = vault->seal(tenantId, a.id, *password);
    }
    // Normalised on the record itself, so the caller sees the same list that writeTags stores.
    a.tagIds = sortedUnique(a.tagIds);

    storage::Columns columns = {{"id", a.id}, {"tenant_id", tenantId}, {"number", a.number}, {"number_seq", a.numberSeq},
                                {"password_sealed", optionalText(a.passwordSealed)},
                                {"game_attributes", a.gameAttributes.dump()}};
    for (const auto& f : fields()) columns.emplace_back(f.column, f.value(a));
    columns = c.created(std::move(columns));
    storage::insert(c.sql, "game_accounts", columns);
    // Set by hand so that the caller can go on with the record without reading it back.
    a.version = 1;
    a.createdAt = a.updatedAt = c.now;
    a.createdBy = a.updatedBy = c.loginId();

    writeTags(c.sql, tenantId, a.id, a.tagIds);
    for (const auto& f : fields())
        if (!isBookkeeping(f.field) && !isUnset(f.value(a))) upsertSource(c.sql, tenantId, a.id, f.field, note.source, c.now);
    // Password, tags and attributes are not in fields(), so their sources are recorded separately.
    // Each attribute gets its own key, such as "gameAttributes.level" for an attribute with id
    // level.
    if (a.passwordSealed) upsertSource(c.sql, tenantId, a.id, "password", note.source, c.now);
    if (!a.tagIds.empty()) upsertSource(c.sql, tenantId, a.id, "tagIds", note.source, c.now);
    for (const auto& id : attributeIdsWithValues(a.gameAttributes))
        upsertSource(c.sql, tenantId, a.id, "gameAttributes." + id, note.source, c.now);
    reportReferences(c, a);
}

// Compares two full records and writes the differences. The before record should be the one that
// was loaded, as it supplies the old values for the log and the version to check when the caller
// gives none. Returns false when there is nothing to write, true after a write, and throws when
// the record is gone or the version does not match.
bool updateAccount(Change& c, const GameAccount& before, const GameAccount& after, const AccountWrite& how,
                   const CredentialVault* vault) {
    const auto& tenantId = c.tenantId();
    if (before.id != after.id || before.tenantId != tenantId) throw std::logic_error("updateAccount of another record");

    storage::Columns columns;
    std::vector<FieldChange> logged;
    for (const auto& f : fields()) {
        if (same(f.value(before), f.value(after))) continue;
        columns.emplace_back(f.column, f.value(after));
        logged.push_back({f.field, f.shown(before), f.shown(after)});
    }
    // Attributes: one row per attribute whose value changed (null and absent are the same).
    std::set<std::string> keys;
    // Keys are gathered from both sides, so removed attributes are found as well as new ones. With
    // before {"a":1,"b":null} and after {"a":2,"c":3} the keys are a, b and c; a and c are logged,
    // while b is null on one side and absent on the other and is skipped.
    for (const auto* m : {&before.gameAttributes, &after.gameAttributes})
        for (const auto& [k, v] : m->items()) keys.insert(k);
    bool attributesChanged = false;
    for (const auto& k : keys) {
        auto old = before.gameAttributes.value(k, nlohmann::json());
        auto now = after.gameAttributes.value(k, nlohmann::json());
        if (old == now) continue;
        attributesChanged = true;
        logged.push_back({"gameAttributes." + k, showJson(old), showJson(now)});
    }
    // The column holds all attributes in one JSON text, so one changed attribute rewrites the
    // whole object.
    if (attributesChanged) columns.emplace_back("game_attributes", after.gameAttributes.dump());

    // Compared as sets: reordering or repeating tags is no change. The tags have no column of
    // their own, so they do not add to columns.
    auto tags = sortedUnique(after.tagIds);
    bool tagsChanged = tags != sortedUnique(before.tagIds);
    if (tagsChanged) logged.push_back({"tagIds", joined(sortedUnique(before.tagIds)), joined(tags)});

    // Clearing a password that was not set is no change. If a new password comes along with the
    // clear flag, the new password wins.
    bool passwordChanged = how.newPassword.has_value() || (how.clearPassword && before.hasPassword());
    // A new password counts as a change even if it equals the stored one, since the two are not
    // compared. The log gets only markers for set and changed, not the password.
    if (how.newPassword) {
        if (!vault) throw std::logic_error("a password needs the credential vault");
        columns.emplace_back("password_sealed", vault->seal(tenantId, before.id, *how.newPassword));
        logged.push_back({"password", before.hasPassword() ? "已设置" : "", "已修改"});
    } else if (passwordChanged) {
        columns.emplace_back("password_sealed", storage::Null{});
        logged.push_back({"password", "已设置", ""});
    }

    // Even when nothing differs, the caller must learn that the record is gone or has moved on:
    // with an expected version of 4 and a stored 5 this reports a stale version instead of
    // success. Without an expected version only existence is checked. A change of tags alone does
    // not stop here; it passes through updateRecord with no columns, so it is version-checked too.
    if (columns.empty() && !tagsChanged) {
        auto stored = storage::one(c.sql,
                                   Sql("SELECT version FROM game_accounts WHERE tenant_id = ").bind(tenantId)
                                       .text(" AND id = ").bind(before.id).text(" AND deleted_at IS NULL"),
                                   [](const storage::Row& r) { return r.integer("version"); });
        if (!stored) throw ApiError(codes::notFound);
        if (how.expectedVersion && *stored != *how.expectedVersion) throw ApiError(codes::staleVersion);
        return false;
    }
    // The version gate comes first, so a refused update writes nothing at all.
    c.updateRecord("game_accounts", before.id, columns, how.expectedVersion ? how.expectedVersion : before.version);
    if (tagsChanged) writeTags(c.sql, tenantId, before.id, tags);
    logFieldChanges(c, before.id, logged, how.note);
    // Only which attributes have a value matters to the catalogue, not the value: changing an
    // attribute from 10 to 20 skips the report, setting it from null to 10 triggers it.
    bool referencesChanged = before.gameId != after.gameId || before.accountType != after.accountType ||
                             before.serverId != after.serverId ||
                             attributeIdsWithValues(before.gameAttributes) != attributeIdsWithValues(after.gameAttributes);
    if (referencesChanged) reportReferences(c, after);
    return true;
}

// Writes one log row per entry and does not compare before with after, so callers pass real
// changes only.
void logFieldChanges(Change& c, const std::string& accountId, const std::vector<FieldChange>& changes,
                     const WriteNote& note) {
    for (const auto& ch : changes) {
        storage::insert(c.sql, "game_account_changes",
                        {{"id", tools::newId()},
                         {"tenant_id", c.tenantId()},
                         {"account_id", accountId},
                         {"field", ch.field},
                         {"before_value", ch.before},
                         {"after_value", ch.after},
                         {"source", note.source},
                         {"reason", note.reason},
                         {"operator_id", c.loginId()},
                         {"created_at", c.now}});
        // Moves the field's latest source along with the log. This happens for cleared fields too,
        // so a field that is now empty still tells where the clearing came from.
        upsertSource(c.sql, c.tenantId(), accountId, ch.field, note.source, c.now);
    }
}

// Sets a field's source without a log row and without touching the account's version.
void recordFieldSource(Change& c, const std::string& accountId, const std::string& field, const std::string& source) {
    upsertSource(c.sql, c.tenantId(), accountId, field, source, c.now);
}

// The keys are the names used on writing: the wire names from fields(), plus "password", "tagIds"
// and "gameAttributes." followed by the attribute id. Fields with no recorded source are missing.
std::map<std::string, FieldSource> fieldSourcesOf(soci::session& sql, const std::string& tenantId,
                                                  const std::string& accountId) {
    std::map<std::string, FieldSource> out;
    storage::each(sql,
                  Sql("SELECT field, source, at FROM game_account_field_sources WHERE tenant_id = ").bind(tenantId)
                      .text(" AND account_id = ").bind(accountId),
                  [&](const storage::Row& r) { out[r.text("field")] = {r.text("source"), r.integer("at")}; });
    return out;
}

// Newest first. Changes made in one update share a timestamp, so the id settles their order and
// keeps it the same from one call to the next.
std::vector<ChangeEntry> changesOf(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                                   std::size_t limit) {
    return storage::all(sql,
                        Sql("SELECT id, field, before_value, after_value, source, reason, operator_id, created_at "
                            "FROM game_account_changes WHERE tenant_id = ")
                            .bind(tenantId).text(" AND account_id = ").bind(accountId)
                            .text(" ORDER BY created_at DESC, id DESC LIMIT ").bind(static_cast<std::int64_t>(limit)),
                        [](const storage::Row& r) {
                            // Filled by position, so the order here must follow the members of
                            // ChangeEntry; most are strings and a swap would compile.
                            return ChangeEntry{r.text("id"),     r.text("field"),       r.text("before_value"),
                                               r.text("after_value"), r.text("source"), r.text("reason"),
                                               r.text("operator_id"), r.integer("created_at")};
                        });
}

// Adds a new row on each call, so repeated reads by one login stay separately visible, each with
// its request id.
void recordCredentialRead(Change& c, const std::string& accountId) {
    storage::insert(c.sql, "game_account_credential_reads",
                    {{"id", tools::newId()},
                     {"tenant_id", c.tenantId()},
                     {"account_id", accountId},
                     {"login_id", c.loginId()},
                     {"request_id", c.request().requestId},
                     {"at", c.now}});
}

const std::vector<std::string>& userScreenshotPurposes() {
    static const std::vector<std::string> v = {"cover",        "product_detail", "wallet",   "payment",
                                               "identity",     "pay_real_name",  "internal", "game"};
    return v;
}

// Sets id, time and author on s, but stores mime type, byte size and sort order as given; the size
// is not worked out from the base64 text. Earlier images are left untouched, so an older cover
// stays live unless the caller retires it.
void insertScreenshot(Change& c, Screenshot& s, const std::string& base64Data) {
    if (s.id.empty()) s.id = tools::newId();
    s.createdAt = c.now;
    s.createdBy = c.loginId();
    storage::insert(c.sql, "game_account_screenshots",
                    {{"id", s.id},
                     {"tenant_id", c.tenantId()},
                     {"account_id", s.accountId},
                     {"purpose", s.purpose},
                     {"listing_id", s.listingId},
                     {"sale_id", s.saleId},
                     {"mime_type", s.mimeType},
                     {"byte_size", s.byteSize},
                     {"sort_order", s.sortOrder},
                     {"created_at", s.createdAt},
                     {"created_by", s.createdBy},
                     {"data", base64Data}});
}

// Returns the details of live images without their content, which keeps the list small;
// screenshotData fetches the content of a single one. The id breaks ties between equal sort
// orders.
std::vector<Screenshot> screenshotsOf(soci::session& sql, const std::string& tenantId, const std::string& accountId) {
    return storage::all(
        sql,
        Sql("SELECT id, account_id, purpose, listing_id, sale_id, mime_type, byte_size, sort_order, created_at, created_by "
            "FROM game_account_screenshots WHERE tenant_id = ")
            .bind(tenantId).text(" AND account_id = ").bind(accountId)
            .text(" AND superseded_at IS NULL AND deleted_at IS NULL ORDER BY sort_order, id"),
        [](const storage::Row& r) {
            return Screenshot{r.text("id"),        r.text("account_id"), r.text("purpose"),        r.text("listing_id"),
                              r.text("sale_id"),   r.text("mime_type"),  r.integer("byte_size"),    r.integer("sort_order"),
                              r.integer("created_at"), r.text("created_by")};
        });
}

// Matches tenant and account as well as the image id, so an id from another account finds nothing,
// and neither does a superseded or deleted image. The data is returned as stored, in base64.
std::optional<ScreenshotData> screenshotData(soci::session& sql, const std::string& tenantId,
                                             const std::string& accountId, const std::string& screenshotId) {
    return storage::one(sql,
                        Sql("SELECT mime_type, data FROM game_account_screenshots WHERE tenant_id = ").bind(tenantId)
                            .text(" AND account_id = ").bind(accountId).text(" AND id = ").bind(screenshotId)
                            .text(" AND superseded_at IS NULL AND deleted_at IS NULL"),
                        [](const storage::Row& r) { return ScreenshotData{r.text("mime_type"), r.text("data")}; });
}

}  // namespace wb::inventory
