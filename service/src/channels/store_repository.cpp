/*
 * Turns rows of the stores table into Store records and back, seals and opens the secrets they
 * carry, and shapes a record as JSON for two kinds of reader. Record reads share one column list
 * and one join with platforms, and storeFromRow reads the result by name, so the two must change
 * together. Secrets stay sealed inside the record until StoreSecrets opens them with the store's
 * id and a field name. Everything runs on the session the caller hands in, so several calls can
 * share one transaction; a caller about to edit a store takes lockStore first.
 */
#include "channels/store_repository.h"

#include <soci/soci.h>

#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::channels {

using json = nlohmann::json;
using storage::Row;
using storage::Sql;

namespace {

// The two COALESCE columns cover a store whose platform row does not exist: its channel code
// stands in for the name, and channel_enabled reads 0, which makes active() false.
const char* kColumns =
    "s.id, s.tenant_id, s.channel_code, s.seller_identity, s.store_name, s.notes, s.enabled, s.external_user_id, "
    "s.connection_status, s.login_account_enc, s.login_account_masked, s.password_enc, s.session_enc, "
    "s.session_saved_at, s.session_checked_at, s.seller_phone, s.contact_qq, s.contact_wechat, s.sub_account_id, "
    "s.distribution, s.version, s.created_at, s.updated_at, COALESCE(p.name, s.channel_code) AS channel_name, "
    "COALESCE(p.enabled, 0) AS channel_enabled";
// A LEFT JOIN, because an inner join would drop such a store from lists and lookups altogether.
const char* kFrom = "stores s LEFT JOIN platforms p ON p.code = s.channel_code";

// Ends before the WHERE, so callers append their own, starting with a space. Values from outside
// go through bind; text is for fixed SQL.
Sql selectStores() { return Sql("SELECT ").text(kColumns).text(" FROM ").text(kFrom); }

// For id 42 and the password field this gives store:42:password. Sealing and opening must build
// the same string, so a change of format would leave values already stored unopenable.
std::string context(const std::string& storeId, const char* field) { return std::string("store:") + storeId + ":" + field; }

}  // namespace

std::string Store::title() const {
    if (!storeName.empty()) return storeName;
    if (!notes.empty()) return notes;
    return channelName;
}

// The optional readers keep NULL apart from an empty value; login() and credentialBound rely on
// that to tell whether a session or a password is stored.
Store storeFromRow(const Row& r) {
    Store s;
    s.id = r.text("id");
    s.tenantId = r.text("tenant_id");
    s.channelCode = r.text("channel_code");
    s.identity = r.text("seller_identity");
    s.storeName = r.text("store_name");
    s.notes = r.text("notes");
    s.enabled = r.flag("enabled");
    s.externalUserId = r.text("external_user_id");
    s.connectionStatus = r.text("connection_status");
    s.loginAccountSealed = r.optionalText("login_account_enc");
    s.loginAccountMasked = r.text("login_account_masked");
    s.passwordSealed = r.optionalText("password_enc");
    s.sessionSealed = r.optionalText("session_enc");
    s.sessionSavedAt = r.optionalInteger("session_saved_at");
    s.sessionCheckedAt = r.optionalInteger("session_checked_at");
    s.sellerPhone = r.text("seller_phone");
    s.contactQq = r.text("contact_qq");
    s.contactWechat = r.text("contact_wechat");
    s.subAccountId = r.text("sub_account_id");
    // With exceptions off, broken text parses to a discarded value, which is no object either.
    // Such a row still loads, only without its distribution.
    if (auto d = r.optionalText("distribution")) {
        auto parsed = json::parse(*d, nullptr, false);
        if (parsed.is_object()) s.distribution = std::move(parsed);
    }
    s.version = r.integer("version");
    s.createdAt = r.integer("created_at");
    s.updatedAt = r.integer("updated_at");
    s.channelName = r.text("channel_name");
    s.channelEnabled = r.flag("channel_enabled");
    return s;
}

// Built on the first call and shared by reference afterwards. The s.id tie-breaker fixes the order
// of stores created at the same moment; without it a row could repeat or go missing between pages.
const list::Declaration& storeList() {
    static const list::Declaration d{
        .columns = kColumns,
        .from = kFrom,
        .scope = {"s.tenant_id"},
        .softDelete = "s.deleted_at",
        .filters = {list::text("keyword", {"s.notes", "s.external_user_id", "s.store_name"}, "搜索店铺"),
                    list::equals("channelCode", "s.channel_code", "平台")},
        .sorts = {{"createdAt", "s.created_at"}},
        .defaultSort = "createdAt",
        .defaultOrder = list::Order::Asc,
        .tieBreaker = "s.id",
        .defaultPageSize = 100,
        .maxPageSize = 100,
    };
    return d;
}

// Another tenant's id comes back empty, just like an unknown or a deleted one, so the caller
// cannot reveal that it exists.
std::optional<Store> findStore(soci::session& sql, const std::string& tenantId, const std::string& id) {
    return storage::one(sql, selectStores().text(" WHERE s.tenant_id = ").bind(tenantId).text(" AND s.id = ").bind(id)
                                 .text(" AND s.deleted_at IS NULL"), storeFromRow);
}

// The lock is a statement of its own because PostgreSQL refuses FOR UPDATE on the nullable side of
// an outer join, which is where platforms stands in kFrom.
std::optional<Store> lockStore(soci::session& sql, const std::string& tenantId, const std::string& id) {
    if (storage::dialectOf(sql) == storage::Dialect::Postgres)
        storage::exec(sql, Sql("SELECT id FROM stores WHERE tenant_id = ").bind(tenantId).text(" AND id = ").bind(id)
                               .text(" FOR UPDATE"));
    // Read after the lock, so that at PostgreSQL's default isolation level it sees what the
    // previous holder committed. Reading first could return values that are already outdated.
    return findStore(sql, tenantId, id);
}

// Has no limit and includes stopped stores; the order is the same as the default of storeList.
std::vector<Store> storesOf(soci::session& sql, const std::string& tenantId) {
    return storage::all(sql, selectStores().text(" WHERE s.tenant_id = ").bind(tenantId)
                                 .text(" AND s.deleted_at IS NULL ORDER BY s.created_at, s.id"), storeFromRow);
}

// An empty channelCode counts over every platform, as the tenant limit needs. Stopped stores
// count, deleted ones do not.
std::int64_t countStores(soci::session& sql, const std::string& tenantId, const std::string& channelCode) {
    Sql q("SELECT COUNT(*) AS n FROM stores WHERE tenant_id = ");
    q.bind(tenantId).text(" AND deleted_at IS NULL");
    if (!channelCode.empty()) q.text(" AND channel_code = ").bind(channelCode);
    return storage::scalar(sql, q);
}

// The id takes part in the sealing, so a new store must have its id before any of its values are
// sealed.
std::string StoreSecrets::seal(const std::string& storeId, const char* field, const std::string& plaintext) const {
    return box_.seal(plaintext, context(storeId, field));
}

// An absent column gives an empty result, so callers can pass the record's optional fields without
// testing them.
std::optional<std::string> StoreSecrets::open(const std::string& storeId, const char* field,
                                              const std::optional<std::string>& sealed) const {
    if (!sealed) return std::nullopt;
    return box_.open(*sealed, context(storeId, field));
}

// Text that is not JSON does not throw at the parse: sessionFromJson receives a discarded value
// and decides what it means.
std::optional<PlatformSession> StoreSecrets::session(const Store& store) const {
    auto text = open(store.id, field::session, store.sessionSealed);
    if (!text) return std::nullopt;
    return sessionFromJson(json::parse(*text, nullptr, false));
}

// Must use the same field and JSON form as session(), which reads this value back.
std::string StoreSecrets::sealSession(const std::string& storeId, const PlatformSession& session) const {
    return seal(storeId, field::session, toJson(session).dump());
}

// Takes version and both times from here, not from the record: 1, now and now. The channel fields
// are not written, since they belong to platforms. The record passed in therefore does not equal
// the stored row afterwards.
void insertStore(soci::session& sql, const Store& s, const std::string& by, std::int64_t now) {
    storage::insert(sql, "stores",
                    {{"id", s.id},
                     {"tenant_id", s.tenantId},
                     {"channel_code", s.channelCode},
                     {"seller_identity", s.identity},
                     {"store_name", s.storeName},
                     {"notes", s.notes},
                     {"enabled", s.enabled ? 1 : 0},
                     {"external_user_id", s.externalUserId},
                     {"connection_status", s.connectionStatus},
                     {"login_account_enc", storage::optionalValue(s.loginAccountSealed)},
                     {"login_account_masked", s.loginAccountMasked},
                     {"password_enc", storage::optionalValue(s.passwordSealed)},
                     {"session_enc", storage::optionalValue(s.sessionSealed)},
                     {"session_saved_at", storage::optionalValue(s.sessionSavedAt)},
                     {"session_checked_at", storage::optionalValue(s.sessionCheckedAt)},
                     {"seller_phone", s.sellerPhone},
                     {"contact_qq", s.contactQq},
                     {"contact_wechat", s.contactWechat},
                     {"sub_account_id", s.subAccountId},
                     {"distribution", s.distribution ? storage::Value(s.distribution->dump()) : storage::Value(storage::Null{})},
                     {"version", std::int64_t{1}},
                     {"created_at", now},
                     {"updated_at", now},
                     {"created_by", by},
                     {"updated_by", by}});
}

// The title and platform are copied, so an entry keeps the name the store had at that moment, even
// after a rename. The message is cut to 500 bytes, not characters.
void recordEvent(soci::session& sql, const Store& store, const SessionEvent& e, std::int64_t now) {
    storage::insert(sql, "store_session_events",
                    {{"id", tools::newId()},
                     {"tenant_id", store.tenantId},
                     {"store_id", store.id},
                     {"store_name", store.title()},
                     {"platform", store.channelCode},
                     {"event", e.event},
                     {"result", e.result},
                     {"message", e.message.substr(0, 500)},
                     {"agent_name", e.agentName},
                     {"created_at", now}});
}

// Covers all tenants. An entry made exactly at `before` stays.
long long purgeEvents(soci::session& sql, std::int64_t before) {
    return storage::exec(sql, Sql("DELETE FROM store_session_events WHERE created_at < ").bind(before));
}

// Also spans tenants. A missing platform row fails p.enabled = 1, since NULL equals nothing. A
// store never checked counts as checked at 0: with checkedBefore 1000 and check times NULL, 400
// and 1000, the first two are returned in that order.
std::vector<Store> storesToInspect(soci::session& sql, std::int64_t checkedBefore, int limit) {
    return storage::all(sql,
                        selectStores()
                            .text(" WHERE s.deleted_at IS NULL AND s.enabled = 1 AND p.enabled = 1 AND s.connection_status = ")
                            .bind(status::verified)
                            .text(" AND s.session_enc IS NOT NULL AND COALESCE(s.session_checked_at, 0) < ")
                            .bind(checkedBefore)
                            .text(" ORDER BY COALESCE(s.session_checked_at, 0), s.id LIMIT ")
                            .bind(static_cast<std::int64_t>(limit)),
                        storeFromRow);
}

// No sealed value leaves here, only the mask and whether a password is stored; an account alone
// leaves credentialBound false. Defaults are added to distribution while answering, so the row
// keeps just the keys that were set.
json toJson(const Store& s) {
    json out = {{"id", s.id},
                {"channelCode", s.channelCode},
                {"channelName", s.channelName},
                {"channelEnabled", s.channelEnabled},
                {"accountType", s.identity},
                {"storeName", s.storeName},
                {"notes", s.notes},
                {"enabled", s.enabled},
                {"externalUserId", s.externalUserId},
                {"connectionStatus", s.connectionStatus},
                {"loginAccountMasked", s.loginAccountMasked},
                {"credentialBound", s.passwordSealed.has_value()},
                {"sellerPhone", s.sellerPhone},
                {"contactQq", s.contactQq},
                {"contactWechat", s.contactWechat},
                {"subAccountId", s.subAccountId},
                {"updatedAt", tools::isoTime(s.updatedAt)}};
    if (s.distribution) out["distribution"] = withDefaults(*s.distribution);
    return out;
}

// Here enabled is active(): a store that is on while its platform is off reads false, whereas
// toJson reports the two switches separately.
json toMachineJson(const Store& s) {
    return {{"id", s.id},
            {"channelCode", s.channelCode},
            {"channelName", s.channelName},
            {"accountType", s.identity},
            {"storeName", s.storeName},
            {"notes", s.notes},
            {"title", s.title()},
            {"enabled", s.active()},
            {"externalUserId", s.externalUserId},
            {"connectionStatus", s.connectionStatus},
            {"loginAccountMasked", s.loginAccountMasked},
            {"credentialBound", s.passwordSealed.has_value()}};
}

}  // namespace wb::channels
