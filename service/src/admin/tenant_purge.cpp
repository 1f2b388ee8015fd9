// Purging a tenant: every row of it goes, in one transaction, from every table the schema holds, so tables
// added by later features are covered without a list to keep. The operation log stays: it is the platform's
// record of what was done, the purge included.
#include <soci/soci.h>

#include <functional>
#include <map>
#include <set>

#include "admin/tenants.h"
#include "auth/logins_repository.h"
#include "auth/rate_limiter.h"
#include "storage/sql.h"
#include "storage/storage.h"

namespace wb::tenants {

using storage::Row;
using storage::Sql;

namespace {

struct Table {
    std::set<std::string> columns;
    std::set<std::string> references;  // tables its foreign keys point at
};

// Names come from the database's own catalogue; they still go into statement text only when they look like the
// names migrations write.
bool plainName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::map<std::string, Table> schemaTables(soci::session& sql) {
    std::map<std::string, Table> tables;
    if (storage::dialectOf(sql) == storage::Dialect::Sqlite) {
        std::vector<std::string> names = storage::all(
            sql, Sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
            [](const Row& r) { return r.text("name"); });
        for (auto& name : names) {
            auto& t = tables[name];
            storage::each(sql, Sql("SELECT name FROM pragma_table_info(").bind(name).text(")"),
                          [&](const Row& r) { t.columns.insert(r.text("name")); });
            storage::each(sql, Sql("SELECT \"table\" AS parent FROM pragma_foreign_key_list(").bind(name).text(")"),
                          [&](const Row& r) { t.references.insert(r.text("parent")); });
        }
    } else {
        storage::each(sql,
                      Sql("SELECT c.table_name AS table_name, c.column_name AS column_name FROM information_schema.columns c "
                          "JOIN information_schema.tables t ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
                          "WHERE c.table_schema = current_schema() AND t.table_type = 'BASE TABLE'"),
                      [&](const Row& r) { tables[r.text("table_name")].columns.insert(r.text("column_name")); });
        storage::each(sql,
                      Sql("SELECT tc.table_name AS child, ccu.table_name AS parent FROM information_schema.table_constraints tc "
                          "JOIN information_schema.constraint_column_usage ccu ON ccu.constraint_schema = tc.constraint_schema "
                          "AND ccu.constraint_name = tc.constraint_name "
                          "WHERE tc.constraint_type = 'FOREIGN KEY' AND tc.table_schema = current_schema()"),
                      [&](const Row& r) {
                          auto it = tables.find(r.text("child"));
                          if (it != tables.end()) it->second.references.insert(r.text("parent"));
                      });
    }
    return tables;
}

// Referencing tables before the tables they reference, so no foreign key is ever left dangling mid-way.
std::vector<std::string> deletionOrder(const std::map<std::string, Table>& tables) {
    std::map<std::string, std::vector<std::string>> referencedBy;
    for (auto& [name, t] : tables)
        for (auto& parent : t.references)
            if (parent != name) referencedBy[parent].push_back(name);
    std::vector<std::string> order;
    std::set<std::string> done, visiting;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        if (done.count(name) || visiting.count(name)) return;
        visiting.insert(name);
        for (auto& child : referencedBy[name]) visit(child);
        visiting.erase(name);
        done.insert(name);
        order.push_back(name);
    };
    for (auto& [name, t] : tables) visit(name);
    return order;
}

// Columns that name a login without being called login_id.
const std::map<std::string, std::string>& otherLoginColumns() {
    static const std::map<std::string, std::string> columns = {{"idempotency_records", "scope"}};
    return columns;
}

}  // namespace

void purge(soci::session& sql, const std::string& id) {
    auto logins = repo::loginsOfTenant(sql, id);
    std::vector<std::string> loginIds;
    for (auto& l : logins) loginIds.push_back(l.id);

    auto tables = schemaTables(sql);
    // Tables kept by triggers (the per-status stock figures) take rows back while their sources go, whatever the
    // order; a second pass clears what the first left behind and, its sources empty now, fires nothing.
    const auto order = deletionOrder(tables);
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& name : order) {
            if (name == "operation_logs" || !plainName(name)) continue;
            const auto& columns = tables[name].columns;
            Sql where;
            auto either = [&](const Sql& condition) {
                if (!where.empty()) where.text(" OR ");
                where.append(condition);
            };
            if (name == "tenants") either(Sql("id = ").bind(id));
            if (columns.count("tenant_id")) either(Sql("tenant_id = ").bind(id));
            if (!loginIds.empty()) {
                if (columns.count("login_id")) either(Sql("login_id IN ").bindList(loginIds));
                if (auto other = otherLoginColumns().find(name); other != otherLoginColumns().end() && columns.count(other->second))
                    either(Sql(other->second + " IN ").bindList(loginIds));
            }
            if (where.empty()) continue;
            storage::exec(sql, Sql("DELETE FROM " + name + " WHERE ").append(where));
        }
    }
    // Failed sign-ins are counted by user name; the names are free for others now.
    RateLimiter forget;
    for (auto& l : logins) forget.forgetName(sql, l.username);
    repo::markAccessChanged(sql);
}

}  // namespace wb::tenants
