/*
 * Turns one PATCH body into a batch edit and applies it account by account inside a single
 * change(). The body is read and checked first, then the dictionary items it names; a failure in
 * either refuses the whole request. After that each account gets its own result: it is looked up,
 * checked for version, permission and standing, changed on a copy and stored, and a refusal goes
 * into its row while the loop moves on. readBatchEdit lets through one scope and one kind of
 * change, which the later branches rely on.
 */
#include "inventory/account_batch.h"

#include <algorithm>
#include <set>

#include "core/change.h"
#include "inventory/account_input.h"
#include "inventory/accounts_repository.h"
#include "tools/amounts.h"

namespace wb::inventory {

using storage::Sql;

namespace {

constexpr std::size_t kMaxItems = 500;
constexpr std::size_t kMaxTags = 50;
constexpr std::int64_t kMaxBasisPoints = 1'000'000;  // ±10000 %

// The value arrives as text and goes through parseCents for all three modes; the mode decides what
// the integer means. As a percent, "10" reads as 1000 basis points and "-5" as -500.
PriceChange readPrice(const input::Object& o) {
    PriceChange p;
    auto mode = o.choice("mode", {.label = "改价方式", .allowed = {"set", "add", "percent"}});
    auto value = o.text("value", {.label = "数值", .maxChars = 20, .missing = "请填写数值"});
    auto cents = tools::parseCents(value);
    if (mode == "set") {
        p.mode = PriceChange::Mode::Set;
        // fail() has to leave by throwing: the next line dereferences cents.
        if (!cents || *cents < 0) o["value"].fail("请输入不小于 0 的金额，最多两位小数");
        p.cents = *cents;
    } else if (mode == "add") {
        p.mode = PriceChange::Mode::Add;
        if (!cents) o["value"].fail("请输入金额，如 50 或 -50，最多两位小数");
        p.cents = *cents;
    } else {
        p.mode = PriceChange::Mode::Percent;
        // Two decimals of a percent are hundredths of a percent: the same reading as cents.
        if (!cents || *cents > kMaxBasisPoints || *cents < -kMaxBasisPoints)
            o["value"].fail("请输入百分比，如 10 或 -5，最多两位小数");
        p.basisPoints = *cents;
    }
    return p;
}

std::vector<std::string> readIds(const input::Object& in, const char* name, const char* label, std::size_t max) {
    return in.list(name, {.label = label, .max = max}, [&](input::Value v) { return v.id(label); });
}

// std::unique drops equal neighbours only, hence the sort first: b, a, b becomes a, b.
std::vector<std::string> sortedUnique(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

struct ResultItem {
    std::string id;
    bool success = false;
    std::string reason;
    std::string number;
};

// The accounts the tag scope covers: listable (待上架, 已上架, so neither 问题号 nor 作废号) accounts of the
// chosen distribution tags; an employee's own accounts only.
std::vector<std::string> tagScopeAccounts(Change& c, const std::vector<std::string>& tags) {
    const auto& who = c.request().who();
    Sql q("SELECT a.id FROM game_accounts a WHERE a.tenant_id = ");
    q.bind(c.tenantId()).text(" AND a.deleted_at IS NULL AND a.distribution_tag_id IN ").bindList(tags);
    q.text(" AND a.effective_status IN ").bindList({std::string(flow::unlisted), std::string(flow::listed)});
    if (!who.isAdmin) q.text(" AND a.created_by = ").bind(who.loginId);
    q.text(" ORDER BY a.number_seq");
    return storage::all(c.sql, q, [](const storage::Row& r) { return r.text("id"); });
}

// The dictionary items the edit names must be the tenant's: account tags and the distribution tag to set as an
// account would be given them; tags to remove and the tag scope's tags among all it has had (accounts may still
// carry a disabled or deleted one, and taking it off them is how a dealer retires it).
void checkDictionaryItems(soci::session& sql, const std::string& tenantId, const BatchEdit& e) {
    AccountReferences refs(sql, tenantId);
    if (e.tagMode == BatchEdit::TagMode::Remove) {
        for (const auto& id : e.tagIds)
            if (!refs.dictionary().find("account_tag", id))
                throw ApiError(codes::invalid, "账号标签不存在：" + id, "tagIds");
    } else {
        refs.tags(e.tagIds);
    }
    if (e.distributionTagId) refs.distributionTag(*e.distributionTagId);
    for (const auto& id : e.distributionTagIds)
        if (!refs.dictionary().find("distribution_tag", id))
            throw ApiError(codes::invalid, "分发标签不存在：" + id, "distributionTagIds");
}

}  // namespace

BatchEdit readBatchEdit(const input::Object& in) {
    BatchEdit e;
    bool ticked = in.has("items"), byTag = in.has("distributionTagIds");
    // True when both scopes are given and when neither is, so exactly one remains below.
    if (ticked == byTag) throw ApiError(codes::invalid, "请勾选账号或选择分发标签", "items");
    if (ticked) {
        e.items = in.list("items", {.label = "账号", .min = 1, .max = kMaxItems}, [](input::Value v) {
            auto o = v.object("账号");
            return BatchEdit::Item{o.id("id", "账号"), o.integer("version", {.label = "版本", .min = 1})};
        });
    } else {
        e.distributionTagIds = readIds(in, "distributionTagIds", "分发标签", kMaxTags);
        // An empty list here would leave both scopes empty, and applying the edit tells them apart
        // by whether items is empty.
        if (e.distributionTagIds.empty()) in["distributionTagIds"].fail("请选择分发标签");
    }

    int changes = 0;
    if (in.has("priceChange")) {
        e.price = readPrice(in.object("priceChange", "改价"));
        ++changes;
    }
    // Either key starts the tag edit, so tagIds sent without a mode goes on to the reading of
    // tagMode instead of being ignored.
    if (in.has("tagMode") || in.has("tagIds")) {
        auto mode = in.choice("tagMode", {.label = "修改方式", .allowed = {"add", "remove", "set"}});
        e.tagMode = mode == "add" ? BatchEdit::TagMode::Add : mode == "remove" ? BatchEdit::TagMode::Remove : BatchEdit::TagMode::Set;
        e.tagIds = sortedUnique(readIds(in, "tagIds", "账号标签", kMaxTags));
        // Setting to an empty list is allowed and clears an account's tags; adding or removing
        // nothing is refused.
        if (e.tagIds.empty() && *e.tagMode != BatchEdit::TagMode::Set) in["tagIds"].fail("请选择账号标签");
        ++changes;
    }
    if (in.has("distributionTagId")) {
        // Read as text first because an empty string is a valid value here, meaning clear;
        // anything else is read again as an id.
        auto tag = in.text("distributionTagId", {.label = "分发标签", .maxChars = 100, .allowEmpty = true});
        if (!tag.empty()) tag = in.id("distributionTagId", "分发标签");
        e.distributionTagId = tag;
        ++changes;
    }
    // 0 means nothing to do, and with 2 or 3 applyBatchEdit would use just the first of them.
    if (changes != 1) throw ApiError(codes::invalid, "请选择一种批量修改：改价、账号标签或分发标签");
    if (byTag && !e.price) throw ApiError(codes::invalid, "按分发标签只能批量改价", "distributionTagIds");
    return e;
}

// Works on a copy and writes nothing. A price refusal returns the account unchanged with the
// reason; tag edits have no refusal.
BatchOutcome applyBatchEdit(const BatchEdit& e, const GameAccount& before) {
    BatchOutcome out{before, ""};
    if (e.price) {
        auto price = applyPriceChange(*e.price, before.priceCents);
        if (!price.cents) return {before, price.refusal};
        out.after.priceCents = price.cents;
    } else if (e.tagMode) {
        // The set keeps the tags sorted and free of duplicates, whatever order the account had.
        // Tags b, a with c added come out as a, b, c; removing a tag the account lacks takes
        // nothing away.
        std::set<std::string> tags(before.tagIds.begin(), before.tagIds.end());
        if (*e.tagMode == BatchEdit::TagMode::Set) tags.clear();
        for (const auto& t : e.tagIds) {
            if (*e.tagMode == BatchEdit::TagMode::Remove) tags.erase(t);
            else tags.insert(t);
        }
        out.after.tagIds.assign(tags.begin(), tags.end());
    } else if (e.distributionTagId) {
        out.after.distributionTagId = *e.distributionTagId;
    }
    return out;
}

Reply batchEditAccounts(RequestContext& ctx) {
    auto edit = readBatchEdit(input::body(ctx));
    const auto& who = ctx.who();
    const char* what = edit.price ? "批量改价" : edit.tagMode ? "批量修改账号标签" : "批量修改分发标签";
    return change(ctx, what, [&](Change& c) {
        // Done before the loop, so a bad tag id fails the request once instead of once per
        // account.
        checkDictionaryItems(c.sql, c.tenantId(), edit);
        // The accounts asked for, each with the version the caller saw (the tag scope takes the current one).
        std::vector<BatchEdit::Item> items;
        std::set<std::string> seen;
        if (edit.items.empty()) {
            // Version 0 stands for no version sent; ticked rows cannot carry it, because reading
            // them requires at least 1.
            for (const auto& id : tagScopeAccounts(c, edit.distributionTagIds)) items.push_back({id, 0});
        } else {
            // A repeated id keeps its first row, so the edit, for instance adding 50 to the price,
            // is applied to the account once.
            for (const auto& item : edit.items)
                if (seen.insert(item.id).second) items.push_back(item);
        }
        std::vector<std::string> ids;
        for (const auto& item : items) ids.push_back(item.id);
        auto accounts = findAccounts(c.sql, c.tenantId(), ids);

        std::vector<ResultItem> results;
        int succeeded = 0;
        for (const auto& item : items) {
            ResultItem r{item.id};
            auto found = accounts.find(item.id);
            if (found == accounts.end()) {
                r.reason = "账号不存在或已被删除";
                results.push_back(r);
                continue;
            }
            const auto& before = found->second;
            r.number = before.number;
            auto version = item.version ? item.version : before.version;
            // The first failing check gives the reason, so a stale version is reported ahead of
            // missing permission or a void.
            if (version != before.version) r.reason = "数据已被其他人修改，请刷新后重试";
            else if (!mayEdit(who, before, "account.batch")) r.reason = "只能修改自己录入的账号";
            else if (before.accountStatus == standing::voided) r.reason = "作废号不能修改";
            if (r.reason.empty()) {
                auto outcome = applyBatchEdit(edit, before);
                r.reason = outcome.refusal;
                if (r.reason.empty()) {
                    try {
                        // The version checked above goes along, so the update can detect a change
                        // made since the account was read.
                        updateAccount(c, before, outcome.after, {.expectedVersion = version, .note = {"manual", what}});
                        r.success = true;
                        ++succeeded;
                    } catch (const ApiError& e) {
                        // updateRecord checks the version before it writes anything, so the account is as it was.
                        r.reason = e.message;
                    }
                }
            }
            results.push_back(r);
        }

        auto failed = static_cast<int>(results.size()) - succeeded;
        c.summarise(std::string(what) + "（成功 " + std::to_string(succeeded) + " 个，失败 " + std::to_string(failed) + " 个）");
        // When no account changed, the operation log entry is dropped; the reply still lists every
        // result.
        if (succeeded == 0) c.skipLog();
        auto out = nlohmann::json::array();
        for (const auto& r : results)
            out.push_back({{"id", r.id}, {"success", r.success}, {"reason", r.reason}, {"number", r.number}});
        return Reply(nlohmann::json{{"items", std::move(out)}});
    });
}

}  // namespace wb::inventory
