/*
 * Fills a tenant's inventory with made-up accounts that fit the catalogue. seedGames reduces the
 * catalogue to the enabled ids an account may hold; seedAccounts takes that list, reserves the
 * numbers for the run and writes batch by batch. For each number the Generator makes a row with
 * its tags and catalogue references, and insertRows stores a batch of them. The random draws share
 * one engine started from the seed, so their order is part of the result.
 */
#include "inventory/seed.h"

#include <nlohmann/json.hpp>

#include <random>
#include <set>
#include <stdexcept>

#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/references.h"
#include "catalog/servers_repository.h"
#include "inventory/accounts_repository.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/business_time.h"
#include "tools/crypto.h"

namespace wb::inventory {

using storage::Sql;
using storage::Value;

namespace {

// Ids that were given are used as they are, however few. Otherwise the prefix is numbered from 1,
// as in seed-tag-1 to seed-tag-8.
std::vector<std::string> madeUp(const std::vector<std::string>& given, const char* prefix, int n) {
    if (!given.empty()) return given;
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(std::string(prefix) + std::to_string(i));
    return out;
}

// The order must match the columns built in Generator::next: insertRows passes the values by
// position and ignores the names there. A column added, removed or moved in one place has to
// change in the other.
const char* kColumns[] = {
    "id", "tenant_id", "number", "number_seq", "game_id", "account_type", "server_id", "login_account", "uid",
    "real_name_status", "bound_phone", "seller_phone", "rebind_at", "status", "account_status", "problem_reason",
    "void_reason", "cost_cents", "price_cents", "negotiable", "recovery_employee_id", "recovery_channel_id",
    "distribution_tag_id", "product_title", "notes", "game_attributes", "acquired_at", "stocked_at", "listed_at",
    "data_source", "version", "created_at", "updated_at", "created_by", "updated_by"};

// Turns sequence numbers into account rows. Each draw advances the one engine, so adding, removing
// or moving a draw changes everything generated after it for the same seed. It keeps references to
// the games and the options, which must outlive it.
class Generator {
public:
    Generator(const std::vector<SeedGame>& games, const SeedOptions& o) : games_(games), o_(o), random_(o.seed) {
        employees_ = madeUp(o.employeeIds, "seed-employee-", 12);
        channels_ = madeUp(o.recoveryChannelIds, "seed-channel-", 6);
        distribution_ = madeUp(o.distributionTagIds, "seed-distribution-", 5);
        tags_ = madeUp(o.tagIds, "seed-tag-", 8);
        // With newestAt left at 0 the dates count back from the current time, so they differ
        // between runs even with the same seed.
        newest_ = o.newestAt ? o.newestAt : tools::nowMillis();
    }

    // One account's row, its tags and the catalogue references it holds.
    struct Made {
        storage::Columns columns;
        std::vector<std::string> tags;
        catalog::AccountReferences refs;
        std::string id;
    };

    Made next(std::int64_t seq) {
        Made m;
        // Needs at least one game; seedAccounts refuses an empty list before it makes the
        // generator.
        const auto& game = games_[pick(games_.size())];
        // The id does not come from the seeded engine, so repeating a seed does not repeat ids.
        auto id = tools::newId();
        // Goes back a random part of o_.days from the newest moment: a draw of 0.25 with 400 days
        // lands 100 days earlier.
        auto created = newest_ - static_cast<std::int64_t>(uniform() * o_.days * static_cast<double>(tools::kDayMillis));
        // The weights add up to 100 and read as percentages. The account status below is drawn
        // independently, so a sold account can also be 问题号.
        auto flow = weighted({{"待上架", 36}, {"已上架", 26}, {"出售中", 5}, {"已售出", 30}, {"售后中", 3}});
        auto standing = weighted({{"正常", 92}, {"问题号", 5}, {"作废号", 3}});
        std::optional<std::int64_t> price;
        // About 3 in 100 accounts get no price. The others get 50 to 4999 whole units plus 0 or 50
        // cents: draws of 250 and 1 give 300 * 100 + 50 = 30,050 cents.
        if (chance(0.97)) price = (50 + static_cast<std::int64_t>(pick(4950))) * 100 + static_cast<std::int64_t>(pick(2)) * 50;
        std::optional<std::int64_t> cost;
        // A cost needs a price to start from and is 45 to 74 percent of it, cut to whole cents: 45
        // percent of 30,050 is 13,522.
        if (price && chance(0.9)) cost = *price * (45 + static_cast<std::int64_t>(pick(30))) / 100;
        std::optional<std::int64_t> acquired;
        // 0 to 71 hours before the creation time, so an account is not acquired after it was
        // recorded.
        if (chance(0.85)) acquired = created - static_cast<std::int64_t>(pick(72)) * 3'600'000;
        std::optional<std::string> rebind;
        if (chance(0.3)) {
            // 0 to 59 days before the newest date, which puts some accounts inside the 31-day
            // rebind cooldown and others past it.
            auto day = tools::daysFromCivil(tools::businessDateOf(newest_)) - static_cast<std::int64_t>(pick(60));
            rebind = tools::formatDate(tools::civilFromDays(day));
        }
        std::optional<std::int64_t> listed;
        // An account still 待上架 gets no listing time; the others get one 0 to 4 days after
        // creation.
        if (flow != "待上架") listed = created + static_cast<std::int64_t>(pick(5)) * tools::kDayMillis;

        auto attributes = nlohmann::json::object();
        for (const auto& a : game.attributes) {
            if (!chance(0.8)) continue;
            if (a.valueType == "number") {
                auto span = std::max(1.0, a.max - a.min);
                // The + 1 makes the upper bound reachable: with 1 to 100 the span is 99, pick(100)
                // gives 0 to 99, and the value is 1 to 100.
                attributes[a.id] = a.integer ? static_cast<std::int64_t>(a.min + pick(static_cast<std::size_t>(span) + 1))
                                             : a.min + uniform() * span;
            } else if (a.valueType == "boolean") {
                attributes[a.id] = chance(0.5);
            } else if (a.valueType == "option" && !a.optionIds.empty()) {
                // An option attribute without enabled options fails the test above and stays
                // unset.
                attributes[a.id] = a.optionIds[pick(a.optionIds.size())];
            } else if (a.valueType == "option_list" && !a.optionIds.empty()) {
                // The set drops options drawn twice, so a list can end up shorter than the 1 to 3
                // draws, but never empty.
                std::set<std::string> chosen;
                for (std::size_t i = 0, n = 1 + pick(std::min<std::size_t>(3, a.optionIds.size())); i < n; ++i)
                    chosen.insert(a.optionIds[pick(a.optionIds.size())]);
                attributes[a.id] = std::vector<std::string>(chosen.begin(), chosen.end());
            } else if (a.valueType == "string") {
                attributes[a.id] = "说明" + std::to_string(pick(1000));
            }
        }

        auto type = game.accountTypes.empty() ? std::string() : game.accountTypes[pick(game.accountTypes.size())];
        auto server = game.serverIds.empty() ? std::string() : game.serverIds[pick(game.serverIds.size())];
        // Derived from the sequence without a random draw: 1 gives 100,007,919. As 7919 shares no
        // factor with 900,000,000, two logins repeat only when their sequences lie a multiple of
        // 900,000,000 apart. The result keeps nine digits.
        auto loginNumber = std::to_string(100000000 + seq * 7919 % 900000000);
        auto edited = created + static_cast<std::int64_t>(pick(10)) * tools::kDayMillis;
        m.id = id;
        m.columns = {
            {"id", id},
            {"tenant_id", o_.tenantId},
            {"number", formatNumber(seq)},
            {"number_seq", seq},
            {"game_id", game.id},
            {"account_type", type},
            {"server_id", server},
            {"login_account", "player" + loginNumber},
            {"uid", std::to_string(20000000 + seq)},
            {"real_name_status", chance(0.9) ? weighted({{"可二次", 5}, {"不可二次", 3}, {"包人脸", 2}}) : std::string()},
            {"bound_phone", chance(0.7) ? "13" + std::to_string(100000000 + pick(899999999)) : std::string()},
            {"seller_phone", chance(0.5) ? "15" + std::to_string(100000000 + pick(899999999)) : std::string()},
            {"rebind_at", storage::optionalValue(rebind)},
            {"status", flow},
            {"account_status", standing},
            {"problem_reason", standing == "问题号" ? std::string("找回风险") : std::string()},
            {"void_reason", standing == "作废号" ? std::string("还号") : std::string()},
            {"cost_cents", storage::optionalValue(cost)},
            {"price_cents", storage::optionalValue(price)},
            {"negotiable", static_cast<std::int64_t>(chance(0.8))},
            {"recovery_employee_id", chance(0.9) ? employees_[pick(employees_.size())] : std::string()},
            {"recovery_channel_id", chance(0.8) ? channels_[pick(channels_.size())] : std::string()},
            {"distribution_tag_id", chance(0.7) ? distribution_[pick(distribution_.size())] : std::string()},
            {"product_title", "精品账号 " + formatNumber(seq)},
            {"notes", chance(0.1) ? std::string("已与号主确认") : std::string()},
            {"game_attributes", attributes.dump()},
            {"acquired_at", storage::optionalValue(acquired)},
            {"stocked_at", created},
            {"listed_at", storage::optionalValue(listed)},
            {"data_source", weighted({{"manual", 85}, {"sync", 12}, {"cs", 3}})},
            {"version", std::int64_t{1}},
            {"created_at", created},
            {"updated_at", edited},
            {"created_by", o_.createdBy},
            {"updated_by", o_.createdBy},
        };
        for (std::size_t i = 0, n = pick(3); i < n; ++i) m.tags.push_back(tags_[pick(tags_.size())]);
        // The same tag can be drawn twice; passing through a set keeps one link per tag and
        // account.
        std::set<std::string> unique(m.tags.begin(), m.tags.end());
        m.tags.assign(unique.begin(), unique.end());
        // Gathers the catalogue entries this row uses, for recordNewAccounts. They must be the
        // same values as in the columns above, with the id of each attribute that was given a
        // value.
        m.refs = {game.id, type, server, {}};
        for (const auto& [k, v] : attributes.items()) m.refs.attributeIds.push_back(k);
        return m;
    }

private:
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    // Returns an index from 0 to n - 1. For n = 0 it returns 0, which avoids a division by zero
    // but is no valid index into an empty list.
    std::size_t pick(std::size_t n) { return n ? static_cast<std::size_t>(random_() % n) : 0; }
    bool chance(double p) { return uniform() < p; }
    // Walks the choices and subtracts each weight until the draw falls inside one. With weights
    // 36, 26, 5, 30, 3 a draw of 40 passes the first, leaves 4, and 4 < 26 picks the second.
    std::string weighted(std::initializer_list<std::pair<const char*, int>> choices) {
        int total = 0;
        for (const auto& c : choices) total += c.second;
        auto x = static_cast<int>(pick(static_cast<std::size_t>(total)));
        for (const auto& c : choices) {
            if (x < c.second) return c.first;
            x -= c.second;
        }
        // Reached only when no weight is positive.
        return choices.begin()->first;
    }

    const std::vector<SeedGame>& games_;
    const SeedOptions& o_;
    std::mt19937_64 random_;
    std::vector<std::string> employees_, channels_, distribution_, tags_;
    std::int64_t newest_ = 0;
};

// Stores one batch of accounts and their tag links on the session of the caller's write.
void insertRows(soci::session& sql, const std::vector<Generator::Made>& rows) {
    storage::Inserter accounts(sql, "game_accounts", std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
    storage::Inserter tags(sql, "game_account_tags", {"tenant_id", "account_id", "tag_id"});
    std::vector<Value> values;
    for (const auto& row : rows) {
        values.clear();
        for (const auto& [column, value] : row.columns) values.push_back(value);
        accounts.add(values);
        // Index 1 is tenant_id, again by position, so that column has to stay second in the row.
        for (const auto& tag : row.tags) tags.add({row.columns[1].second, row.id, tag});
    }
    // Both inserters are finished before the caller's write ends, the accounts ahead of the tags
    // that point to them.
    accounts.finish();
    tags.finish();
}

}  // namespace

std::vector<SeedGame> seedGames(soci::session& sql) {
    std::vector<SeedGame> out;
    for (const auto& g : catalog::allGames(sql)) {
        if (!g.enabled) continue;
        SeedGame game;
        game.id = g.id;
        // A game whose types are all disabled stays in the list; its accounts then get an empty
        // type, and servers work the same way.
        for (const auto& t : g.accountTypes)
            if (t.enabled) game.accountTypes.push_back(t.code);
        auto servers = catalog::serversOf(sql, g.id);
        for (const auto& s : servers) {
            if (!s.enabled || !s.selectable) continue;
            bool hasChildren = false;
            // Only servers without children are offered. Disabled children count too, so a group
            // whose children are all disabled is not used as a server itself.
            for (const auto& child : servers) hasChildren = hasChildren || child.parentId == s.id;
            if (!hasChildren) game.serverIds.push_back(s.id);
        }
        auto form = catalog::formOf(sql, g.id);
        for (const auto& d : form.definitions) {
            if (!d.enabled) continue;
            SeedGame::Attribute a;
            a.id = d.id;
            a.valueType = d.valueType;
            a.integer = d.rules.integer;
            // A missing bound leaves the default of SeedGame::Attribute in place.
            if (d.rules.min) a.min = std::stod(*d.rules.min);
            if (d.rules.max) a.max = std::stod(*d.rules.max);
            for (const auto& o : form.options)
                if (o.attributeId == d.id && o.enabled) a.optionIds.push_back(o.id);
            game.attributes.push_back(std::move(a));
        }
        out.push_back(std::move(game));
    }
    return out;
}

std::int64_t seedAccounts(storage::Storage& storage, const std::vector<SeedGame>& games, const SeedOptions& options) {
    if (games.empty()) throw std::invalid_argument("没有可用的游戏：请先在游戏目录中添加并启用游戏");
    if (options.tenantId.empty()) throw std::invalid_argument("seedAccounts needs a tenant");
    if (options.count <= 0) return 0;
    // Takes the numbers for the whole run at once, in a write of its own ahead of the batches. If
    // a later batch fails, the rest of the range stays reserved but unused.
    auto first = storage.write([&](soci::session& sql) { return reserveNumbers(sql, options.tenantId, options.count); });
    Generator generator(games, options);
    // A batch size of 0 would never advance the loop below, so it counts as 1.
    auto batch = std::max<std::size_t>(1, options.batchRows);
    std::int64_t written = 0;
    // Every batch on one connection, which keeps the bulk settings (and the pages it has read) throughout.
    storage::Storage::Lease lease(storage);
    // Declared after the lease and therefore destroyed before it, while the connection is still
    // held.
    storage::BulkLoad bulk(lease.sql());
    while (written < options.count) {
        // The last batch takes what is left: 2500 accounts in batches of 1000 are written as 1000,
        // 1000 and 500.
        auto n = std::min<std::int64_t>(static_cast<std::int64_t>(batch), options.count - written);
        std::vector<Generator::Made> rows;
        rows.reserve(static_cast<std::size_t>(n));
        // Rows are made before the write begins, so it holds only the inserts. The numbers run on
        // across batches: the third batch of 1000 starts at first + 2000.
        for (std::int64_t i = 0; i < n; ++i) rows.push_back(generator.next(first + written + i));
        storage.writeOn(lease, [&](soci::session& sql) {
            insertRows(sql, rows);
            // Leaves only this lambda: the rows are still written, without recording their
            // catalogue references.
            if (!options.reportReferences) return;
            std::vector<std::pair<std::string, catalog::AccountReferences>> refs;
            refs.reserve(rows.size());
            for (const auto& row : rows) refs.emplace_back(row.id, row.refs);
            catalog::recordNewAccounts(sql, options.tenantId, refs);
        });
        // Counted once the batch's write has returned, so progress reports finished batches. An
        // exception ends the run with the earlier batches already written.
        written += n;
        if (options.progress) options.progress(written);
    }
    return written;
}

}  // namespace wb::inventory
