// How fast the seeding generator fills one tenant: a fresh data folder (or PostgreSQL database) with the demo
// company's catalogue, one tenant, and N accounts written in bulk. Prints the time and the rate.
//
//   workbench-bench-seed [--accounts N] [--database LIBPQ] [--batch N]
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/app.h"
#include "auth/registration.h"
#include "core/context.h"
#include "demo/demo_catalogue.h"
#include "inventory/seed.h"
#include "storage/storage.h"
#include "tools/crypto.h"

using namespace wb;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exits with 0 when the number of accounts written equals the number asked for, 1 when it differs
// and 2 for an unknown option.
int main(int argc, char** argv) {
    long long accounts = 1'000'000;
    std::size_t batch = 20000;
    std::string postgres;
    // Takes name and value pairs. A last name without a value is never looked at, so it is ignored
    // and not reported as unknown.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--accounts") accounts = std::stoll(argv[i + 1]);
        else if (a == "--batch") batch = static_cast<std::size_t>(std::stoll(argv[i + 1]));
        else if (a == "--database") postgres = argv[i + 1];
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    auto dir = fs::temp_directory_path() / ("wb-bench-seed-" + tools::randomHex(4));
    fs::create_directories(dir);
    std::string database, name = "wb_bench_seed_" + tools::randomHex(4);
    if (!postgres.empty()) {
        soci::session admin(soci::postgresql, postgres);
        admin << "CREATE DATABASE " + name;
        // Appended as another keyword=value pair, so the connection text must already be in that
        // form.
        database = postgres + " dbname=" + name;
    }
    int status = 0;
    {
        // The application lives only inside this block. Leaving it closes the connections, which
        // must happen before the database is dropped and the folder removed below.
        AppConfig config;
        config.dataDir = dir;
        config.databaseUrl = database;
        config.startBackgroundWork = false;
        config.passwordCost = tools::PasswordCost::Minimal;
        config.poolSize = 2;
        config.webRoot = dir / "web";
        App app(config);
        // Must run before seedGames, which reads the games that the accounts are then made for.
        demo::ensureCatalogue(app.storage(), Principal{});
        auto tenant = app.storage().write(
            [](soci::session& sql) { return createTenantWithAdmin(sql, {"基准号商", "张三", "13800000000", "seed_bench", "x"}); });
        auto games = app.storage().read([](soci::session& sql) { return inventory::seedGames(sql); });
        inventory::SeedOptions o;
        o.tenantId = tenant.tenantId;
        o.createdBy = tenant.loginId;
        o.count = accounts;
        o.seed = 11;
        o.batchRows = batch;
        o.reportReferences = false;
        // Taken after the catalogue, the tenant and the games are ready, so the rate covers the
        // accounts alone. The progress callback refers to it, which is why it is declared first.
        auto start = Clock::now();
        o.progress = [&](std::int64_t done) {
            // Prints only at exact multiples of 200,000, which the default batch of 20,000 reaches
            // after every tenth batch.
            if (done % 200000 == 0)
                std::cout << "   " << done << " written after "
                          << std::chrono::duration<double>(Clock::now() - start).count() << " s" << std::endl;
        };
        std::cout << "== " << app.storage().description() << ": " << accounts << " accounts, batches of " << batch << std::endl;
        auto written = inventory::seedAccounts(app.storage(), games, o);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The aim of 1,000,000 in 180 seconds comes to about 5,556 accounts a second.
        std::printf("   %lld accounts in %.1f s (%.0f accounts/s)   aim: 1,000,000 in under 180 s\n",
                    static_cast<long long>(written), seconds, static_cast<double>(written) / seconds);
        status = written == accounts ? 0 : 1;
    }
    if (!postgres.empty()) {
        soci::session admin(soci::postgresql, postgres);
        admin << "DROP DATABASE IF EXISTS " + name;
    }
    fs::remove_all(dir);
    return status;
}
