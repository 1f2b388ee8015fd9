// Numbered SQL migrations, one set for SQLite and PostgreSQL. "0003_x.sql" applies to both; a sibling
// "0003_x.postgresql.sql" or "0003_x.sqlite.sql" replaces it for that database where the dialects truly differ.
#pragma once

#include <string>
#include <vector>

#include "storage/storage.h"

namespace wb::storage {

struct MigrationFile {
    const char* name;
    const char* text;
};

const std::vector<MigrationFile>& embeddedMigrations();

struct Migration {
    int version;
    std::string name;  // file name without dialect suffix and ".sql"
    std::string sql;
};

// The migrations for one dialect, ordered by version.
std::vector<Migration> migrationsFor(Dialect dialect, const std::vector<MigrationFile>& files);

// Splits a file into statements at semicolons that end a line; "--" comment lines are dropped.
std::vector<std::string> splitStatements(const std::string& sql);

// Applies every migration not yet recorded, in one transaction per migration, holding a lock so that processes
// starting together apply each migration once. Returns the number applied.
int migrate(Storage& storage);

}  // namespace wb::storage
