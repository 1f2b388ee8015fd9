// The declared list reader against the same query written by hand, over 1,000,000 records of one tenant: five
// filters, newest first, page 1 of 20, count included. Prints p50 and p99 of both and their ratio.
//
//   workbench-bench-list-query [--database URL] [--rows N] [--runs N]
#include <soci/soci.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/list_query.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/business_time.h"

using namespace wb;
using Clock = std::chrono::steady_clock;

namespace {

// The first moment covered by the data. load() spreads creation times over the 700 days from here,
// and pick() chooses its date windows inside that span.
const std::int64_t kStart = tools::businessDayStart({2025, 1, 1});
const char* kStatuses[] = {"待上架", "上架中", "已售出", "问题号", "作废号"};

// Built once, on the first call, and used for both reading the request and running it. The columns
// must include every name that declared() reads from a row. The tie breaker gives records with
// equal creation times a fixed order, as the id does in the handwritten ORDER BY.
const list::Declaration& declaration() {
    static const list::Declaration d{
        .columns = "id, code, title, status, price_cents, created_at",
        .from = "bench_accounts",
        .scope = {"tenant_id"},
        .filters = {list::equals("gameId", "game_id"), list::oneOf("statuses", "status"),
                    list::amountRange("minPrice", "maxPrice", "price_cents"),
                    list::dateRange("createdFrom", "createdTo", "created_at"),
                    list::flag("hasScreenshot", "screenshots > 0", "screenshots = 0")},
        .sorts = {{"createdAt", "created_at"}},
        .defaultSort = "createdAt",
        .tieBreaker = "id",
    };
    return d;
}

// Both readers copy their rows into this type, so neither saves work by keeping less of a record.
struct Item {
    std::string id, code, title, status;
    std::int64_t price, createdAt;
};

// Drops the table first, so the run does not depend on what an earlier one left behind. The
// generator has a fixed seed, so the same number of rows gives the same games, statuses, prices
// and times every time.
void load(storage::Storage& storage, long long rows) {
    storage.write([&](soci::session& sql) {
        sql << "DROP TABLE IF EXISTS bench_accounts";
        sql << "CREATE TABLE bench_accounts (id TEXT PRIMARY KEY, tenant_id TEXT NOT NULL, game_id TEXT NOT NULL, "
               "code TEXT NOT NULL, title TEXT NOT NULL, status TEXT NOT NULL, price_cents BIGINT NOT NULL, "
               "screenshots INTEGER NOT NULL, created_at BIGINT NOT NULL)";
    });
    std::mt19937_64 random(7);
    const long long batch = 20000;
    // Each batch is a write of its own. The last one is cut short by the min below: 50,000 rows
    // are written as 20,000, 20,000 and 10,000.
    for (long long done = 0; done < rows; done += batch) {
        storage.write([&](soci::session& sql) {
            std::string id, tenant, game, code, title, status;
            long long price = 0, created = 0;
            int shots = 0;
            // The statement is prepared once for each batch and bound to the variables above by
            // reference. Assigning them and calling execute is enough to insert the next row, and
            // they must live as long as the statement.
            soci::statement st = (sql.prepare << "INSERT INTO bench_accounts VALUES (:i, :t, :g, :c, :ti, :s, :p, :sh, :ca)",
                                  soci::use(id), soci::use(tenant), soci::use(game), soci::use(code), soci::use(title),
                                  soci::use(status), soci::use(price), soci::use(shots), soci::use(created));
            for (long long i = done; i < std::min(rows, done + batch); ++i) {
                char buf[32];
                // Padded with zeros to nine digits so that ids compared as text sort in the order
                // of their numbers, which matters because id breaks ties in the sort.
                std::snprintf(buf, sizeof buf, "a%09lld", i);
                id = buf;
                // Every fiftieth row belongs to another tenant, so the tenant condition has
                // something to exclude. Of 1,000,000 rows, 980,000 remain for the measured tenant.
                tenant = i % 50 == 0 ? "other" : "tenant";
                game = "game" + std::to_string(random() % 8);
                code = "ZH" + std::to_string(100000 + i);
                title = "账号 " + code;
                status = kStatuses[random() % 5];
                // Prices run from 0 to 499,999 cents, so the fixed range of 10,000 to 300,000
                // cents used by the queries cuts off rows at both ends.
                price = static_cast<long long>(random() % 500000);
                // Yields 0, 1 or 2, so about two thirds of the rows pass the screenshot filter.
                shots = static_cast<int>(random() % 3);
                created = kStart + static_cast<long long>(random() % (700LL * tools::kDayMillis));
                st.execute(true);
            }
        });
    }
    storage.write([&](soci::session& sql) {
        // The best index for the query: tenant and game first, then time for the order.
        sql << "CREATE INDEX bench_accounts_list ON bench_accounts (tenant_id, game_id, created_at, id)";
        // Refreshes the planner's statistics once the rows and the index are in place.
        if (storage.dialect() == storage::Dialect::Sqlite) sql << "ANALYZE";
        else sql << "ANALYZE bench_accounts";
    });
}

// Values are kept as the text a request would carry. declared() passes them on as they are, while
// byHand() turns the dates into times itself.
struct Filters {
    std::string game, from, to, minPrice, maxPrice;
    std::vector<std::string> statuses;
};

// The window starts on one of the first 600 days and its last day is 60 days later, so it ends at
// most 659 days after the start of the data, within the 700 days filled.
Filters pick(std::mt19937_64& random) {
    Filters f;
    f.game = "game" + std::to_string(random() % 8);
    auto day = tools::civilFromDays(tools::daysFromCivil({2025, 1, 1}) + static_cast<std::int64_t>(random() % 600));
    f.from = tools::formatDate(day);
    f.to = tools::formatDate(tools::civilFromDays(tools::daysFromCivil(day) + 60));
    f.minPrice = "100";
    f.maxPrice = "3000";
    // The two draws can give the same status. The condition then names it twice, which matches the
    // same rows as naming it once.
    f.statuses = {kStatuses[random() % 5], kStatuses[random() % 5]};
    return f;
}

// Goes the whole way from query pairs through parsing to the page and its count, so all of that is
// in the timing. The sum of rows and total serves as a simple check against byHand(): 20 rows out
// of 1,234 matches give 1,254.
std::size_t declared(soci::session& sql, storage::Dialect dialect, const Filters& f) {
    std::vector<std::pair<std::string, std::string>> q = {{"gameId", f.game},          {"statuses", f.statuses[0] + "," + f.statuses[1]},
                                                          {"minPrice", f.minPrice},     {"maxPrice", f.maxPrice},
                                                          {"createdFrom", f.from},      {"createdTo", f.to},
                                                          {"hasScreenshot", "true"},    {"pageSize", "20"}};
    auto request = list::read(input::Object::query(q), declaration(), dialect);
    // The single scope value is for tenant_id, the only column in the declaration's scope.
    auto page = list::run(sql, declaration(), request, {"tenant"}, [](const storage::Row& r) {
        return Item{r.text("id"), r.text("code"), r.text("title"), r.text("status"), r.integer("price_cents"),
                    r.integer("created_at")};
    });
    return page.items.size() + static_cast<std::size_t>(page.total);
}

// The same two statements by hand: fixed text, positional binds, rows read by index.
std::size_t byHand(soci::session& sql, const Filters& f) {
    long long from = tools::businessDayStart(*tools::parseDate(f.from));
    // The last day counts in full, so the upper bound is the start of the day after it and the SQL
    // compares with less than. From 1 to 2 January covers two days.
    long long to = tools::businessDayStart(*tools::parseDate(f.to)) + tools::kDayMillis;
    // These repeat in cents the amounts 100 and 3000 from pick(), and the page size of 20 from
    // declared(). Change them together, or the two answers no longer match.
    long long minPrice = 10000, maxPrice = 300000, limit = 20, offset = 0;
    std::string tenant = "tenant", s1 = f.statuses[0], s2 = f.statuses[1];
    // Shared by the count and the page, so both see the same conditions and the binds come in the
    // same order.
    const std::string where =
        " FROM bench_accounts WHERE tenant_id = :t AND game_id = :g AND status IN (:s1, :s2) AND price_cents >= :p1 "
        "AND price_cents <= :p2 AND created_at >= :c1 AND created_at < :c2 AND (screenshots > 0)";
    long long total = 0;
    sql << "SELECT COUNT(*)" + where, soci::use(tenant), soci::use(f.game), soci::use(s1), soci::use(s2),
        soci::use(minPrice), soci::use(maxPrice), soci::use(from), soci::use(to), soci::into(total);
    std::vector<Item> items;
    soci::rowset<soci::row> rows =
        (sql.prepare << "SELECT id, code, title, status, price_cents, created_at" + where +
                            " ORDER BY created_at DESC, id DESC LIMIT :l OFFSET :o",
         soci::use(tenant), soci::use(f.game), soci::use(s1), soci::use(s2), soci::use(minPrice), soci::use(maxPrice),
         soci::use(from), soci::use(to), soci::use(limit), soci::use(offset));
    for (auto& r : rows)
        items.push_back({r.get<std::string>(0), r.get<std::string>(1), r.get<std::string>(2), r.get<std::string>(3),
                         r.get<long long>(4), r.get<long long>(5)});
    return items.size() + static_cast<std::size_t>(total);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Chooses by rank without interpolation: 300 samples and p = 0.99 give index 297. The vector
    // must not be empty.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    std::string database;
    long long rows = 1'000'000;
    int runs = 300;
    // Reads name and value pairs, skipping unknown names with their values and ignoring a last
    // name without one.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--database") database = argv[i + 1];
        else if (a == "--rows") rows = std::stoll(argv[i + 1]);
        else if (a == "--runs") runs = std::stoi(argv[i + 1]);
    }
    auto dir = std::filesystem::temp_directory_path() / "workbench-bench-list";
    std::filesystem::create_directories(dir);
    storage::Storage storage(storage::parseDatabaseUrl(database, dir), 1);
    std::cout << "== " << storage.description() << ": loading " << rows << " records" << std::endl;
    auto loadStart = Clock::now();
    load(storage, rows);
    std::cout << "   loaded in " << std::chrono::duration<double>(Clock::now() - loadStart).count() << " s" << std::endl;

    std::vector<double> mine, theirs;
    // A different seed from the one in load(), so the filters do not replay the draws that made
    // the data.
    std::mt19937_64 random(11);
    storage.read([&](soci::session& sql) {
        for (int i = 0; i < runs + 20; ++i) {
            auto f = pick(random);
            // Each query runs first every other time: the second of a pair finds the pages the first read cached.
            std::size_t a = 0, b = 0;
            double declaredMs = 0, byHandMs = 0;
            // Times a call, writes the milliseconds through the reference and passes the answer
            // on, so the comparison below happens outside both timings.
            auto timed = [](auto&& run, double& ms) {
                auto t0 = Clock::now();
                auto answer = run();
                ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                return answer;
            };
            auto runDeclared = [&] { a = timed([&] { return declared(sql, storage.dialect(), f); }, declaredMs); };
            auto runByHand = [&] { b = timed([&] { return byHand(sql, f); }, byHandMs); };
            if (i % 2 == 0) {
                runDeclared();
                runByHand();
            } else {
                runByHand();
                runDeclared();
            }
            // A difference means the two statements did not do the same work, and their ratio
            // would then say nothing, so the run stops.
            if (a != b) {
                std::cerr << "the two queries disagree: " << a << " against " << b << std::endl;
                std::exit(1);
            }
            if (i < 20) continue;  // warm-up
            mine.push_back(declaredMs);
            theirs.push_back(byHandMs);
        }
    });
    auto p50a = percentile(mine, 0.5), p99a = percentile(mine, 0.99);
    auto p50b = percentile(theirs, 0.5), p99b = percentile(theirs, 0.99);
    std::printf("%-12s %10s %10s\n", "", "p50 ms", "p99 ms");
    std::printf("%-12s %10.2f %10.2f\n", "declared", p50a, p99a);
    std::printf("%-12s %10.2f %10.2f\n", "by hand", p50b, p99b);
    // Above 1 the declared reader is the slower one: 1.20 means a fifth more time. Each percentile
    // is taken over its own list, so the p99 ratio compares the two tails and not one pair of
    // runs.
    std::printf("ratio p50 %.2f, p99 %.2f (aim: at most 1.20)\n", p50a / p50b, p99a / p99b);
    if (database.empty()) std::filesystem::remove_all(dir);
    return 0;
}
