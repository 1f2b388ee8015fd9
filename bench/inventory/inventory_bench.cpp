// The inventory list and export over one tenant holding 1,000,000 accounts (two other tenants share the
// table), measured through the real application (App::handle: session, route, query, figures, JSON):
//   list+stats   GET /game-accounts with five filters (game, statuses, real-name status, price range, creation
//                days) and its figures — aim p99 < 100 ms
//   rows alone   the same filters, only the page of rows (the page statement, tags, covers, catalogue names,
//                the wire form) — aim p99 < 20 ms
//   default tab  GET /game-accounts as the stock tab opens: statuses 待上架,已上架 and nothing else
//   export       GET /game-accounts/export of a tenant's 10,000 accounts — aim < 3 s
//
//   workbench-bench-inventory [--database LIBPQ] [--accounts N] [--runs N] [--keep DIR]
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "auth/registration.h"
#include "auth/sessions.h"
#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/servers_repository.h"
#include "core/change.h"
#include "inventory/account_list.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "inventory/seed.h"
#include "storage/storage.h"
#include "tools/business_time.h"
#include "tools/crypto.h"

using namespace wb;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The application sits behind a pointer so that main can close it before it deletes the data
// folder and drops the database. The games are filled only when a fresh folder is seeded, since
// nothing after the seeding reads them.
struct Bench {
    std::unique_ptr<App> app;
    std::string tenant, exportTenant, cookie, exportCookie;
    std::vector<inventory::SeedGame> games;
};

// A request context of a made-up platform operator, for writing the catalogue through its own functions.
template <class F>
void asOperator(App& app, F&& f) {
    http::Request request;
    RequestContext ctx(request, tools::requestId(), app.storage());
    auto who = std::make_shared<Principal>();
    who->loginId = "bench";
    who->workspace = "platform";
    ctx.principal = who;
    change(ctx, "准备基准数据", std::forward<F>(f));
}

// Writes 10 games, and for each 2 account types, 2 regions with 4 servers apiece, 4 attribute
// definitions and 16 options. The ids are built from the loop counters, for example
// bench-game-3-r1-s2, so fiveFilters can name a game without looking it up.
void makeCatalogue(App& app) {
    asOperator(app, [&](Change& c) {
        for (int g = 0; g < 10; ++g) {
            catalog::Game game;
            game.id = "bench-game-" + std::to_string(g);
            game.name = "游戏" + std::to_string(g);
            game.code = "BENCH" + std::to_string(g);
            game.vendor = g % 2 ? "厂商甲" : "厂商乙";
            catalog::insertGame(c, game);
            catalog::replaceAccountTypes(c.sql, game.id, {{"QQ", "安卓QQ", true, 0, {}}, {"WX", "安卓微信", true, 1, {}}});
            for (int r = 0; r < 2; ++r) {
                catalog::GameServer region;
                region.id = game.id + "-r" + std::to_string(r);
                region.gameId = game.id;
                region.name = "大区" + std::to_string(r);
                region.code = "R" + std::to_string(r);
                catalog::insertServer(c, region);
                for (int s = 0; s < 4; ++s) {
                    // A server starts as a copy of its region, which carries the game id over. The
                    // parent id is what sets it apart from a region, which leaves that field
                    // unset. The region is inserted first because its servers point at it.
                    auto server = region;
                    server.id = region.id + "-s" + std::to_string(s);
                    server.parentId = region.id;
                    server.name = std::to_string(s + 1) + "区";
                    server.code = region.code + "S" + std::to_string(s);
                    catalog::insertServer(c, server);
                }
            }
            // Returns the full id so that options can be attached to the definition below. The id
            // carries the game's id in front because the same four codes repeat in every game:
            // code level becomes id bench-game-0-level.
            auto define = [&](const std::string& id, const char* control, const char* value, bool integer) {
                catalog::AttributeDefinition d;
                d.id = game.id + "-" + id;
                d.gameId = game.id;
                d.code = id;
                d.label = id;
                d.controlType = control;
                d.valueType = value;
                d.filterable = true;
                d.rules.integer = integer;
                // The bounds are given as text and only for integer attributes, which here means
                // level alone, limited to 1 through 100.
                if (integer) d.rules.min = "1", d.rules.max = "100";
                catalog::insertDefinition(c, d);
                return d.id;
            };
            define("level", "number", "number", true);
            auto skin = define("skin", "select", "option", false);
            auto heroes = define("heroes", "multi_select", "option_list", false);
            define("verified", "switch", "boolean", false);
            // Only the select and the multi-select get options, eight each. The number and the
            // switch take their values without any.
            for (const auto& owner : {skin, heroes})
                for (int o = 0; o < 8; ++o) {
                    catalog::AttributeOption option;
                    option.id = owner + "-o" + std::to_string(o);
                    option.gameId = game.id;
                    option.attributeId = owner;
                    option.code = "O" + std::to_string(o);
                    option.label = "选项" + std::to_string(o);
                    catalog::insertOption(c, option);
                }
        }
    });
}

// Creates the session directly in storage and returns its token, which call() then sends as the
// cookie. No login request is made, so signing in is not part of any timing.
std::string signIn(App& app, const std::string& loginId, const std::string& tenant) {
    return app.storage().write([&](soci::session& sql) {
        return sessions::create(sql, SessionPolicy{}, loginId, tenant, "web", false, "bench", "127.0.0.1").token;
    });
}

// Builds the request by hand and gives it to App::handle in this process, so the timings hold no
// socket work. The target is stored whole and also split: /api/v1/game-accounts?pageSize=20 gives
// the path /api/v1/game-accounts and the query pageSize=20.
http::Response call(App& app, const std::string& cookie, const std::string& target) {
    http::Request r;
    r.method = "GET";
    r.target = "/api/v1" + target;
    auto q = r.target.find('?');
    // Without a question mark q is npos, and substr then takes the whole target as the path.
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    r.remoteAddress = "127.0.0.1";
    r.headers["Host"] = "127.0.0.1:8686";
    r.headers["Cookie"] = std::string(kSessionCookie) + "=" + cookie;
    return app.handle(r);
}

// Percent-encodes byte by byte, so a comma becomes %2C and a Chinese character becomes one escape
// for each of its bytes. The loop variable must be unsigned: a negative char would index outside
// the hex table and is not a valid argument for isalnum.
std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;
// Joins path and pairs, with a question mark before the first pair and an ampersand before the
// others. Path /x with a=1 and b=2,3 gives /x?a=1&b=2%2C3, and an empty query leaves the path as
// it is.
std::string target(const std::string& path, const Query& q) {
    std::string out = path;
    for (std::size_t i = 0; i < q.size(); ++i) {
        out.push_back(i ? '&' : '?');
        out.append(encode(q[i].first));
        out.push_back('=');
        out.append(encode(q[i].second));
    }
    return out;
}

// Draws four numbers for each query, in a fixed order because a braced list is evaluated from left
// to right. Two generators with the same seed therefore give the same sequence of filters, as long
// as the business date does not change in between.
Query fiveFilters(std::mt19937_64& random) {
    const char* realName[] = {"可二次", "不可二次", "包人脸"};
    auto newest = tools::daysFromCivil(tools::businessDateOf(tools::nowMillis()));
    // The window starts between 90 and 689 days before today and ends 90 days later, so it never
    // reaches past today.
    auto from = newest - 90 - static_cast<std::int64_t>(random() % 600);
    // The lower price lies between 100 and 1599 and the upper is always 2000 above it, so the
    // widest reach is 1599 to 3599.
    auto low = 100 + static_cast<int>(random() % 1500);
    return {{"gameId", "bench-game-" + std::to_string(random() % 10)},
            {"statuses", "待上架,已上架"},
            {"realNameStatus", realName[random() % 3]},
            {"minPrice", std::to_string(low)},
            {"maxPrice", std::to_string(low + 2000)},
            {"createdFrom", tools::formatDate(tools::civilFromDays(from))},
            {"createdTo", tools::formatDate(tools::civilFromDays(from + 90))},
            {"pageSize", "20"}};
}

// Takes the vector by value because it sorts it. It picks a sample by rank without interpolating:
// with 300 samples p = 0.99 gives index 297, and with 5 samples index 4, the largest. The min
// keeps p = 1 inside the vector. There must be at least one sample.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void report(const char* name, const std::vector<double>& ms, const char* aim) {
    std::printf("%-13s %9.2f %9.2f %9.2f   %s\n", name, percentile(ms, 0.5), percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()), aim);
}

// Calls f runs + warmup times and keeps only the times of the last runs calls. Whatever f adds up
// by itself therefore includes the warm-up calls. All of f is timed, including building the target
// and parsing the answer.
template <class F>
std::vector<double> measure(int runs, int warmup, F&& f) {
    std::vector<double> out;
    for (int i = 0; i < runs + warmup; ++i) {
        auto t0 = Clock::now();
        f();
        auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (i >= warmup) out.push_back(ms);
    }
    return out;
}

// The rows of the page alone, as the list handler makes them, without the figures.
std::size_t rowsAlone(App& app, const Principal& who, const Query& q) {
    auto query = input::Object::query(q);
    auto now = tools::nowMillis();
    return app.storage().read([&](soci::session& sql) {
        auto context = inventory::listContext(sql, query, who, now);
        auto declaration = inventory::accountList(context);
        auto request = inventory::withStatuses(list::read(query, declaration, app.storage().dialect()));
        // The tenant id fills the declaration's scope, so the page holds only this tenant's rows,
        // as it must because other tenants share the table.
        auto rows = storage::all(sql, list::pageStatement(declaration, request, {who.tenantId}), inventory::accountFromRow);
        inventory::loadAttachments(sql, who.tenantId, rows);
        auto names = inventory::catalogNamesFor(sql, rows);
        auto items = nlohmann::json::array();
        for (const auto& a : rows) items.push_back(inventory::toJson(a, inventory::viewerOf(who, now), names));
        // Turning the array into text is part of the measured work, and returning its size makes
        // use of the result.
        return items.dump().size();
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string postgres, keep;
    long long accounts = 1'000'000;
    int runs = 300;
    // Options are read as name and value pairs. An unknown name is skipped together with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--database") postgres = argv[i + 1];
        else if (a == "--accounts") accounts = std::stoll(argv[i + 1]);
        else if (a == "--runs") runs = std::stoi(argv[i + 1]);
        else if (a == "--keep") keep = argv[i + 1];
    }
    // --keep DIR keeps the data folder (and on PostgreSQL the database) seeded between runs.
    auto dir = keep.empty() ? fs::temp_directory_path() / ("workbench-bench-inventory-" + tools::randomHex(4)) : fs::path(keep);
    fs::create_directories(dir);
    // The marker file is written only after all seeding has finished, so a folder whose seeding
    // was interrupted still counts as fresh.
    bool fresh = !fs::exists(dir / "seeded");
    std::string database, databaseName;
    if (!postgres.empty()) {
        // A throwaway database gets a random name, while a kept one needs a fixed name so that a
        // later run can find it again.
        databaseName = keep.empty() ? "wb_bench_inventory_" + tools::randomHex(4) : "wb_bench_inventory_kept";
        if (fresh) {
            soci::session admin(soci::postgresql, postgres);
            admin << "DROP DATABASE IF EXISTS " + databaseName;
            admin << "CREATE DATABASE " + databaseName;
        }
        // The connection text has to be in libpq's keyword=value form, because the database name
        // is appended as one more such pair.
        database = postgres + " dbname=" + databaseName;
    }

    Bench b;
    AppConfig config;
    config.dataDir = dir;
    config.databaseUrl = database;
    // Background work would run beside the timed calls and compete with them for the database.
    config.startBackgroundWork = false;
    config.passwordCost = tools::PasswordCost::Minimal;
    config.poolSize = 4;
    config.webRoot = dir / "web";
    b.app = std::make_unique<App>(config);
    auto& app = *b.app;
    std::cout << "== " << app.storage().description() << ": " << accounts << " accounts" << std::endl;

    // Both tenants are needed after the branch, so each path must fill them: the first from the
    // newly created tenants, the second from the marker file. The third tenant matters only while
    // seeding.
    CreatedTenant big, small;
    if (fresh) {
        CreatedTenant other;
        app.storage().write([&](soci::session& sql) {
            big = createTenantWithAdmin(sql, {"基准公司", "张三", "13800000000", "bench_admin", "x"});
            other = createTenantWithAdmin(sql, {"其他公司", "李四", "13900000000", "bench_other", "x"});
            small = createTenantWithAdmin(sql, {"导出公司", "王五", "13700000000", "bench_export", "x"});
        });
        // The catalogue has to exist before seedGames reads it, and the seeding of accounts below
        // takes its result.
        makeCatalogue(app);
        b.games = app.storage().read([](soci::session& sql) { return inventory::seedGames(sql); });
        // Each tenant gets its own random seed. Progress is printed only when the number done is
        // an exact multiple of 200,000.
        auto seed = [&](const CreatedTenant& t, long long n, std::uint64_t s) {
            inventory::SeedOptions o;
            o.tenantId = t.tenantId;
            o.createdBy = t.loginId;
            o.count = n;
            o.seed = s;
            o.reportReferences = false;
            o.progress = [&](std::int64_t done) {
                if (done % 200000 == 0) std::cout << "   " << done << " written" << std::endl;
            };
            return inventory::seedAccounts(app.storage(), b.games, o);
        };
        auto loadStart = Clock::now();
        seed(big, accounts, 7);
        // With the default of 1,000,000 accounts this tenant gets 50,000, so together with the
        // export tenant the table holds 1,060,000 rows.
        seed(other, accounts / 20, 8);
        seed(small, 10000, 9);
        // Runs after the bulk load so that the query planner's statistics describe the full tables
        // rather than empty ones.
        app.storage().write([&](soci::session& sql) { sql << "ANALYZE"; });
        std::cout << "   seeded in " << std::chrono::duration<double>(Clock::now() - loadStart).count() << " s" << std::endl;
        // Four fields separated by spaces, read back in the same order by the other branch. A
        // change to the order or the number of fields must be made in both places.
        std::ofstream(dir / "seeded") << big.tenantId << " " << big.loginId << " " << small.tenantId << " " << small.loginId;
    } else {
        std::ifstream(dir / "seeded") >> big.tenantId >> big.loginId >> small.tenantId >> small.loginId;
        std::cout << "   kept from an earlier run" << std::endl;
    }

    // Sessions are created anew on every run, also over kept data, because the marker file holds
    // no tokens.
    b.cookie = signIn(app, big.loginId, big.tenantId);
    b.exportCookie = signIn(app, small.loginId, small.tenantId);
    // rowsAlone does not pass through App::handle, so no session supplies its principal and it is
    // put together here for the same admin and tenant.
    Principal who;
    who.loginId = big.loginId;
    who.workspace = "tenant";
    who.tenantId = big.tenantId;
    who.isAdmin = true;
    who.permissions = {"account.view", "account.cost", "account.credentials"};

    std::mt19937_64 random(11);
    std::int64_t matched = 0;
    auto listed = measure(runs, 20, [&] {
        auto r = call(app, b.cookie, target("/game-accounts", fiveFilters(random)));
        if (r.status != 200) {
            std::cerr << "list failed: " << r.body << std::endl;
            std::exit(1);
        }
        // Also adds up the 20 warm-up calls, which is why the average printed below divides by
        // runs + 20.
        matched += nlohmann::json::parse(r.body)["total"].get<std::int64_t>();
    });
    // The same seed as above, so the rows alone are measured with the same filters as the full
    // list and the two lines can be compared.
    std::mt19937_64 again(11);
    auto rows = measure(runs, 20, [&] { rowsAlone(app, who, fiveFilters(again)); });
    // A tenth of the runs but at least 20: the default of 300 gives 30 timed calls after 3 for
    // warm-up.
    auto landing = measure(std::max(20, runs / 10), 3, [&] {
        auto r = call(app, b.cookie, target("/game-accounts", {{"statuses", "待上架,已上架"}, {"pageSize", "20"}}));
        if (r.status != 200) std::exit(1);
    });
    std::size_t exportBytes = 0;
    // Five timed calls after one for warm-up. With so few samples the reported p99 is the same as
    // the maximum.
    auto exported = measure(5, 1, [&] {
        auto r = call(app, b.exportCookie, target("/game-accounts/export", {{"statuses", "all"}}));
        if (r.status != 200) {
            std::cerr << "export failed: " << r.body.substr(0, 300) << std::endl;
            std::exit(1);
        }
        exportBytes = r.body.size();
    });

    std::printf("   five filters matched %.0f accounts on average\n", static_cast<double>(matched) / (runs + 20));
    std::printf("%-13s %9s %9s %9s\n", "", "p50 ms", "p99 ms", "max ms");
    report("list+stats", listed, "aim: p99 < 100 ms");
    report("rows alone", rows, "aim: p99 < 20 ms");
    report("default tab", landing, "(no aim; statuses only, figures over the whole tenant)");
    report("export 10k", exported, "aim: < 3000 ms");
    std::printf("   export answer %.1f MB\n", static_cast<double>(exportBytes) / 1e6);

    // The application must close its connections first, since PostgreSQL refuses to drop a
    // database that is still in use. With --keep both the folder and the database stay.
    b.app.reset();
    if (keep.empty()) fs::remove_all(dir);
    if (!databaseName.empty() && keep.empty()) {
        soci::session admin(soci::postgresql, postgres);
        admin << "DROP DATABASE " + databaseName;
    }
    return 0;
}
