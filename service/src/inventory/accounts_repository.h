// Storage of game accounts. Every function takes the caller's tenant (or a Change, which carries it), so an
// account of another tenant is simply not found. Writes go through createAccount and updateAccount only: they
// keep the number sequence, versions, tags, the field provenance, the change log and the catalogue's index of
// what accounts refer to in the transaction of the change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inventory/game_account.h"
#include "storage/sql.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::inventory {

class CredentialVault;

// --- reading ------------------------------------------------------------------------------------------------

// The select list (table alias "a") that accountFromRow reads.
const std::string& accountColumns();
GameAccount accountFromRow(const storage::Row& row);

// One account of the tenant with its tags and cover, or nothing.
std::optional<GameAccount> findAccount(soci::session& sql, const std::string& tenantId, const std::string& id);
// The accounts of the tenant among ids (others are left out), by id.
std::map<std::string, GameAccount> findAccounts(soci::session& sql, const std::string& tenantId,
                                                const std::vector<std::string>& ids);
// Fills tagIds and coverScreenshotId of accounts read with accountColumns(), with one query each for all.
void loadAttachments(soci::session& sql, const std::string& tenantId, std::vector<GameAccount>& accounts);

// --- writing ------------------------------------------------------------------------------------------------

// Where a write's values came from and why it was made: the provenance source of the fields it sets (manual,
// stock, history, pangxie, panzhi, platform-shelved) and the reason shown in the change log.
struct WriteNote {
    std::string source = "manual";
    std::string reason;
};

// Hands out `count` consecutive numbers of the tenant's sequence and returns the first.
std::int64_t reserveNumbers(soci::session& sql, const std::string& tenantId, std::int64_t count = 1);

// Creates the account in the caller's tenant. Fills id (when empty), number, numberSeq, version and the stamps
// (createdBy = the caller) into `a`; seals `password` when given (vault required then); records tags, the
// provenance of every field that has a value and the catalogue references. Other fields are taken as set.
void createAccount(Change& c, GameAccount& a, const WriteNote& note = {},
                   const std::optional<std::string>& password = std::nullopt, const CredentialVault* vault = nullptr);

struct AccountWrite {
    std::optional<std::int64_t> expectedVersion;  // 409 VERSION_CONFLICT when the stored version differs
    WriteNote note;
    std::optional<std::string> newPassword;  // plain text to seal (vault required)
    bool clearPassword = false;
};
// Writes what differs between `before` (as read) and `after`: the columns, tags, one change-log row and one
// provenance entry per changed field (a password change is logged without its values), and the catalogue
// references when the game, type, server or attribute set changed; bumps the version. 404 when the account
// is gone, 409 when its version moved. Returns false, writing nothing, when nothing differs (the version is
// still checked).
bool updateAccount(Change& c, const GameAccount& before, const GameAccount& after, const AccountWrite& how = {},
                   const CredentialVault* vault = nullptr);

// --- the account's side records -------------------------------------------------------------------------------

struct FieldChange {
    std::string field;  // wire name: sellingPrice, tagIds, gameAttributes.{id}, …
    std::string before;
    std::string after;
};
// Change-log rows and provenance entries, for writers that change a record by other means (none should).
void logFieldChanges(Change& c, const std::string& accountId, const std::vector<FieldChange>& changes,
                     const WriteNote& note);
void recordFieldSource(Change& c, const std::string& accountId, const std::string& field, const std::string& source);

struct FieldSource {
    std::string source;
    std::int64_t at = 0;
};
std::map<std::string, FieldSource> fieldSourcesOf(soci::session& sql, const std::string& tenantId,
                                                  const std::string& accountId);

struct ChangeEntry {
    std::string id;
    std::string field;
    std::string before;
    std::string after;
    std::string source;
    std::string reason;
    std::string operatorId;
    std::int64_t createdAt = 0;
};
// Newest first.
std::vector<ChangeEntry> changesOf(soci::session& sql, const std::string& tenantId, const std::string& accountId,
                                   std::size_t limit = 200);

// Records that the caller read the account's stored password (in the transaction of the reveal).
void recordCredentialRead(Change& c, const std::string& accountId);

// --- screenshots --------------------------------------------------------------------------------------------

struct Screenshot {
    std::string id;
    std::string accountId;
    std::string purpose;  // cover, product_detail, wallet, payment, identity, pay_real_name, internal, game,
                          // attribute, platform_profile, sale_receipt
    std::string listingId;
    std::string saleId;
    std::string mimeType;
    std::int64_t byteSize = 0;
    std::int64_t sortOrder = 0;
    std::int64_t createdAt = 0;
    std::string createdBy;
};
// Purposes the dealer maintains; "有截图" means at least one live screenshot of these.
const std::vector<std::string>& userScreenshotPurposes();

// Stores the image (base64 text) for the caller's tenant; fills id, createdAt, createdBy.
void insertScreenshot(Change& c, Screenshot& s, const std::string& base64Data);
// Live screenshots (neither superseded nor deleted) of the account, by sortOrder then id.
std::vector<Screenshot> screenshotsOf(soci::session& sql, const std::string& tenantId, const std::string& accountId);
// The live screenshot's type and base64 data, or nothing.
struct ScreenshotData {
    std::string mimeType;
    std::string data;
};
std::optional<ScreenshotData> screenshotData(soci::session& sql, const std::string& tenantId,
                                             const std::string& accountId, const std::string& screenshotId);

}  // namespace wb::inventory
