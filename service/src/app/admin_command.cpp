/*
 * Runs one operator command and prints its result as one line of JSON. The words are split into
 * positionals and options; the data folder and database options are consumed here, and the rest go
 * to the verb. Unless help is wanted, storage is opened, migrated and seeded first. The verbs come
 * from the features plus the two built here, and the one whose name equals the first positional
 * runs. The exit code is 0 for success or requested help, 1 for a thrown error, 2 for a missing or
 * unknown command.
 */
#include "app/admin_command.h"

#include <soci/soci.h>

#include <filesystem>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/features.h"
#include "app/key_store.h"
#include "auth/identity_cache.h"
#include "auth/rate_limiter.h"
#include "auth/sessions.h"
#include "core/errors.h"
#include "platform/settings_repository.h"
#include "storage/migrations.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"
#include "tools/password.h"

namespace wb {

namespace {

const char* kUsageHead =
    "用法：workbench-service admin [--data DIR] [--database URL] <命令> [参数]\n"
    "\n"
    "命令（租户可写 id 或编号）：\n";
const char* kUsageTail = "\n成功时在标准输出打印一行 JSON；失败时在标准错误打印原因并以 1 退出。\n";

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

// A word starting with "--", except --help, takes the next word as its value whatever that word
// looks like. "operation-log --limit 5" gives the positional operation-log and limit = 5. A
// repeated option keeps its last value, and an option at the very end throws.
Args splitArgs(const std::vector<std::string>& in) {
    Args a;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].rfind("--", 0) == 0 && in[i] != "--help") {
            if (i + 1 >= in.size()) throw std::invalid_argument("选项 " + in[i] + " 缺少参数");
            a.options[in[i].substr(2)] = in[i + 1];
            ++i;
        } else {
            a.positional.push_back(in[i]);
        }
    }
    return a;
}

// The latest entries of the operation log, newest first.
AdminVerb operationLogVerb() {
    return {"operation-log", "operation-log [--limit N] [--tenant 租户id]       显示最近的操作日志（默认 20 条）",
            [](AdminCall& call) {
                call.need(0);
                long long limit = 20;
                try {
                    // Text that stoll cannot parse, or that overflows, becomes -1, so "abc" and
                    // "0" both end in the range message below.
                    limit = std::stoll(call.option("limit", "20"));
                } catch (const std::exception&) {
                    limit = -1;
                }
                if (limit < 1 || limit > 1000) throw std::invalid_argument("--limit 应为 1 到 1000 之间的整数");
                storage::Sql q("SELECT at, login_name, workspace, tenant_id, method, route, target_id, summary, request_id, "
                               "outcome FROM operation_logs");
                if (call.options.count("tenant")) q.text(" WHERE tenant_id = ").bind(call.option("tenant"));
                // Entries written in the same millisecond share one "at"; the id breaks the tie,
                // so the limit cuts at a definite place.
                q.text(" ORDER BY at DESC, id DESC LIMIT ").bind(limit);
                auto entries = nlohmann::json::array();
                call.storage.read([&](soci::session& sql) {
                    storage::each(sql, q, [&](const storage::Row& r) {
                        entries.push_back({{"at", tools::isoTime(r.integer("at"))},
                                           {"who", r.text("login_name")},
                                           {"workspace", r.text("workspace")},
                                           {"tenantId", r.text("tenant_id")},
                                           {"method", r.text("method")},
                                           {"route", r.text("route")},
                                           {"targetId", r.text("target_id")},
                                           {"summary", r.text("summary")},
                                           {"requestId", r.text("request_id")},
                                           {"outcome", r.text("outcome")}});
                    });
                });
                return nlohmann::json{{"ok", true}, {"entries", entries}};
            }};
}

// Replaces the JWE key now (after a suspected leak, say); running services pick the new key up within a
// minute and accept the old one for the grace period.
AdminVerb rotateKeyVerb(const std::filesystem::path& dataDir) {
    return {"rotate-jwe-key", "rotate-jwe-key                                  立即更换 JWE 密钥（旧密钥在宽限期内仍可解密）",
            [dataDir](AdminCall& call) {
                call.need(0);
                // App::Impl builds its box from the same file name under its own data folder, so
                // --data has to name the server's folder for both to work with one secret.
                tools::SecretBox box(loadOrCreateSecret((dataDir / "secret.key").string()));
                KeyStore keys(call.storage, box, JwePolicy{});
                // Read before rotate, which puts a new key in its place.
                auto previous = keys.kid();
                auto kid = keys.rotate();
                return nlohmann::json{{"ok", true}, {"kid", kid}, {"previousKid", previous}};
            }};
}

}  // namespace

int runAdminCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    try {
        Args a = splitArgs(argv);
        std::filesystem::path dataDir = a.options.count("data") ? a.options["data"] : "data";
        std::string databaseUrl = a.options.count("database") ? a.options["database"] : "";
        // Removed so that the verb sees only options meant for it.
        a.options.erase("data");
        a.options.erase("database");
        // Only the first positional counts, so "operation-log --help" still runs the verb path
        // with --help as an extra positional.
        bool help = a.positional.empty() || a.positional[0] == "--help" || a.positional[0] == "help";

        // The verbs need storage only when one runs; help lists them from the same rows.
        std::unique_ptr<storage::Storage> storage;
        if (!help) {
            std::error_code ec;
            std::filesystem::create_directories(dataDir, ec);
            storage = std::make_unique<storage::Storage>(storage::parseDatabaseUrl(databaseUrl, dataDir), 1);
            // Runs before the name is looked up, so even an unknown command migrates the database.
            // Seeding follows because it writes to tables the migrations create.
            storage::migrate(*storage);
            storage->write([](soci::session& sql) { settings::seedDefaults(sql); });
        } else {
            // features() needs a storage to refer to; an in-memory one lets help list the verbs
            // without migrating or seeding the real database.
            storage = std::make_unique<storage::Storage>(storage::parseDatabaseUrl("sqlite::memory:", dataDir), 1);
        }
        tools::PasswordHasher passwords;
        SessionPolicy sessionPolicy;
        RateLimiter rateLimiter{RateLimitPolicy{}};
        IdentityCache identityCache{std::chrono::milliseconds(0)};
        // App::Impl also passes its box and config here; this list stops before them, so a
        // feature's admin verbs must not count on either.
        AppServices services{*storage, passwords, sessionPolicy, rateLimiter, identityCache};
        std::vector<AdminVerb> verbs;
        for (auto& f : features(services)) verbs.insert(verbs.end(), f.adminVerbs.begin(), f.adminVerbs.end());
        // Added after the features' verbs, and the search below stops at the first match, so a
        // feature verb of the same name would win.
        verbs.push_back(operationLogVerb());
        verbs.push_back(rotateKeyVerb(dataDir));

        if (help) {
            out << kUsageHead;
            for (const auto& v : verbs) out << "  " << v.usage << "\n";
            out << kUsageTail;
            return a.positional.empty() ? 2 : 0;
        }
        const std::string& name = a.positional[0];
        for (const auto& v : verbs) {
            if (v.name != name) continue;
            AdminCall call{*storage, passwords, a.positional, a.options, v.usage};
            // The verb finishes before anything is written, so one that throws leaves standard
            // output empty.
            out << v.run(call).dump() << std::endl;
            return 0;
        }
        err << "未知命令：" << name << "\n" << kUsageHead;
        for (const auto& v : verbs) err << "  " << v.usage << "\n";
        return 2;
    } catch (const ApiError& e) {
        err << e.message << std::endl;
        return 1;
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
        return 1;
    }
}

}  // namespace wb
