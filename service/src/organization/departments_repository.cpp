/*
 * Moves departments, and the department of each employee, between SQL rows and plain values. Reads
 * take a session and a tenant id; writes go through the Change. To alter the tree, a caller reads
 * it with departmentsOf under lock, checks the move and writes within the same change.
 */
#include "organization/departments_repository.h"

#include <soci/soci.h>

#include "core/change.h"
#include "storage/sql.h"
#include "storage/storage.h"

namespace wb::organization {

using storage::Row;
using storage::Sql;

std::vector<Department> departmentsOf(soci::session& sql, const std::string& tenantId, bool lock) {
    Sql q("SELECT id, name, parent_id, enabled, sort_order FROM departments WHERE tenant_id = ");
    // The id breaks ties, so departments with equal sort order keep a steady sequence.
    q.bind(tenantId).text(" ORDER BY sort_order, id");
    // PostgreSQL wants the locking clause after ORDER BY, so it is appended last.
    if (lock && storage::dialectOf(sql) == storage::Dialect::Postgres) q.text(" FOR UPDATE");
    return storage::all(sql, q, [](const Row& r) {
        return Department{r.text("id"), r.text("name"), r.text("parent_id"), r.flag("enabled"), r.integer("sort_order")};
    });
}

void insertDepartment(Change& c, const Department& d) {
    storage::insert(c.sql, "departments",
                    c.created({{"id", d.id},
                               {"tenant_id", c.tenantId()},
                               {"name", d.name},
                               {"parent_id", d.parentId},
                               {"enabled", d.enabled ? 1 : 0},
                               {"sort_order", d.sortOrder}}));
}

void updateDepartment(Change& c, const Department& d) {
    // Writes all four fields, so d has to be the stored department with the edits applied, not
    // just the changed parts.
    c.updateRecord("departments", d.id,
                   {{"name", d.name}, {"parent_id", d.parentId}, {"enabled", d.enabled ? 1 : 0}, {"sort_order", d.sortOrder}});
}

std::map<std::string, std::string> placementsOf(soci::session& sql, const std::string& tenantId) {
    std::map<std::string, std::string> out;
    // An employee without a department is absent from the map; a NULL department_id fails this
    // comparison too.
    storage::each(sql, Sql("SELECT id, department_id FROM employees WHERE tenant_id = ").bind(tenantId).text(" AND department_id <> ''"),
                  [&](const Row& r) { out[r.text("id")] = r.text("department_id"); });
    return out;
}

// Employees may have no row yet, so the first placement creates one and later ones update it. An
// empty departmentId takes the employee out of any department, and placementsOf then skips the
// row.
void placeEmployee(Change& c, const std::string& tenantId, const std::string& loginId, const std::string& departmentId) {
    auto found = Sql("SELECT 1 FROM employees WHERE id = ").bind(loginId).text(" AND tenant_id = ").bind(tenantId);
    if (storage::exists(c.sql, found)) {
        c.updateRecord("employees", loginId, {{"department_id", departmentId}}, std::nullopt, "tenant_id", tenantId);
        return;
    }
    storage::insert(c.sql, "employees", c.created({{"id", loginId}, {"tenant_id", tenantId}, {"department_id", departmentId}}));
}

nlohmann::json toJson(const Department& d) {
    return {{"id", d.id}, {"name", d.name}, {"parentId", d.parentId}, {"enabled", d.enabled}, {"sortOrder", d.sortOrder}};
}

}  // namespace wb::organization
