/*
 * Brings the database schema up to date from the SQL files built into the program. migrationsFor()
 * picks one file per version for the dialect in use, splitStatements() cuts its text into single
 * statements, and migrate() runs them and records the version in schema_migrations. That record is
 * written in the same transaction as the statements, so a version is marked as applied only
 * together with its changes.
 */
#include "storage/migrations.h"

#include <soci/soci.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tools/crypto.h"

namespace wb::storage {

std::vector<Migration> migrationsFor(Dialect dialect, const std::vector<MigrationFile>& files) {
    const std::string mine = dialect == Dialect::Sqlite ? ".sqlite" : ".postgresql";
    const std::string other = dialect == Dialect::Sqlite ? ".postgresql" : ".sqlite";
    std::map<int, Migration> byVersion;
    std::set<int> specific;
    for (const auto& f : files) {
        std::string name = f.name;
        // Nine characters is the least that holds four digits, one more character and ".sql".
        if (name.size() < 9 || name.substr(name.size() - 4) != ".sql") continue;
        std::string stem = name.substr(0, name.size() - 4);
        bool isMine = stem.size() > mine.size() && stem.substr(stem.size() - mine.size()) == mine;
        bool isOther = stem.size() > other.size() && stem.substr(stem.size() - other.size()) == other;
        if (isOther) continue;
        // For SQLite, "0003_x.sqlite.sql" has become "0003_x.sqlite" and now "0003_x", the same
        // name the shared file yields.
        if (isMine) stem = stem.substr(0, stem.size() - mine.size());
        int version = std::stoi(stem.substr(0, 4));
        if (isMine) {
            byVersion[version] = {version, stem, f.text};
            // Remembering versions that have a dialect file makes the list order irrelevant: a
            // shared file seen later is ignored, one seen earlier is overwritten. Two shared files
            // with one version throw.
            specific.insert(version);
        } else if (!specific.count(version)) {
            if (byVersion.count(version))
                throw std::logic_error("two migrations share version " + std::to_string(version));
            byVersion[version] = {version, stem, f.text};
        }
    }
    std::vector<Migration> out;
    for (auto& [v, m] : byVersion) out.push_back(m);
    return out;
}

std::vector<std::string> splitStatements(const std::string& sql) {
    std::vector<std::string> out;
    std::istringstream in(sql);
    std::string line, current;
    while (std::getline(in, line)) {
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        current += line + "\n";
        auto last = line.find_last_not_of(" \t\r");
        // Only a semicolon at the end of a line closes a statement, so "a; b" on one line stays
        // together, and no inner line of a statement may end in one.
        if (line[last] == ';') {
            current.erase(current.find_last_of(';'));
            out.push_back(current);
            current.clear();
        }
    }
    // The last statement may omit its semicolon.
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
    return out;
}

int migrate(Storage& storage) {
    auto pending = migrationsFor(storage.dialect(), embeddedMigrations());
    storage.write([&](soci::session& sql) {
        sql << "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
               "applied_at BIGINT NOT NULL)";
    });
    int applied = 0;
    for (const auto& m : pending) {
        bool done = storage.write([&](soci::session& sql) {
            // Held until the transaction ends. The version is looked up after taking it, so a
            // process that had to wait sees the other's record and skips the migration.
            if (storage.dialect() == Dialect::Postgres) sql << "SELECT pg_advisory_xact_lock(7826411)";
            int count = 0;
            sql << "SELECT COUNT(*) FROM schema_migrations WHERE version = :v", soci::use(m.version), soci::into(count);
            if (count > 0) return false;
            for (const auto& statement : splitStatements(m.sql)) sql << statement;
            long long now = tools::nowMillis();
            sql << "INSERT INTO schema_migrations (version, name, applied_at) VALUES (:v, :n, :t)", soci::use(m.version),
                soci::use(m.name), soci::use(now);
            return true;
        });
        if (done) ++applied;
    }
    return applied;
}

}  // namespace wb::storage
