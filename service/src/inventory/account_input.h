// The one reading and checking of an account body. POST /game-accounts, PATCH /game-accounts/{id} and the rows of
// an import all arrive as the members of the account body, and all of them go through checkAccountBody, so create,
// edit and import never disagree on what an account may hold:
//
//   1. readAccountBody: every member with its own rule (type, format, length), nothing looked up;
//   2. settleAccount: the body against the catalogue (game, account type, server, attribute form), the game's
//      field settings, the account's own attribute images and, when editing, the stored account;
//   3. AccountReferences: the recovery employee and the dictionary items the account is given are the tenant's;
//   4. the duplicate rule: no second account in stock with the same game and login account.
//
// The first problem found is thrown as 400 VALIDATION_FAILED naming the field ("loginAccount",
// "gameAttributes.{definitionId}"); a duplicate is 409 ACCOUNT_DUPLICATE naming loginAccount.
//
//   auto settled = checkAccountBody(c.sql, c.tenantId(), input::body(ctx), {.mode = AccountWriteMode::Edit,
//                                   .stored = &*before, .seesCost = ctx.can("account.cost")});
//   updateAccount(c, *before, settled.account, {.note = {"manual", ""}, .newPassword = settled.password}, &vault);
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/attributes.h"
#include "catalog/games.h"
#include "catalog/servers.h"
#include "core/input.h"
#include "inventory/game_account.h"
#include "organization/dictionary.h"

namespace soci {
class session;
}

namespace wb::inventory {

enum class AccountWriteMode { Create, Edit };

// Length bounds of the standard text members (characters).
inline constexpr std::size_t kLoginAccountMaxChars = 100;
inline constexpr std::size_t kPasswordMaxChars = 128;
inline constexpr std::size_t kUidMaxChars = 64;
inline constexpr std::size_t kPhoneMaxChars = 32;
inline constexpr std::size_t kProductTitleMaxChars = 200;
inline constexpr std::size_t kProductDescriptionMaxChars = 5000;
inline constexpr std::size_t kAccountNotesMaxChars = 1000;
inline constexpr std::size_t kAccountTagsMax = 50;
inline constexpr std::size_t kAttributeImagesMax = 9;

// What one body carried, read but not yet checked against anything stored. `values` holds the standard members
// that were present (the others keep their defaults); `present` names them, so an edit leaves the absent ones
// as stored. A member sent as "" (or null) is present and empty: it clears the field, except `password`, where ""
// means "none" on create and "keep" on edit.
struct AccountBody {
    std::set<std::string> present;
    GameAccount values;
    std::string password;
    // gameAttributes as sent: definition id → value (null clears); checked once the game's form is known.
    nlohmann::json gameAttributes = nlohmann::json::object();

    bool has(const std::string& key) const { return present.count(key) > 0; }
};

// Reads the members of the account body. `alsoAllowed` are further members the caller reads itself (a version,
// say); any other unknown member is refused ("不支持的字段").
AccountBody readAccountBody(const input::Object& in, const std::vector<std::string>& alsoAllowed = {});

// What a body is checked against.
struct AccountCatalogue {
    std::optional<catalog::Game> game;       // nothing: no such game (or deleted)
    std::vector<catalog::GameServer> servers;  // the game's server tree
    catalog::AttributeForm form;               // the game's attribute form, disabled rows included
};

struct AccountCheck {
    AccountWriteMode mode = AccountWriteMode::Create;
    const GameAccount* stored = nullptr;  // Edit: the account as stored
    bool seesCost = true;                 // false: a costPrice in the body is ignored (edit without account.cost)
};

struct SettledAccount {
    // Create: the new record (no id, number or stamps yet); Edit: the stored account with the body applied.
    GameAccount account;
    // The password to seal: the given one on create, a new one on edit; nothing when none or kept.
    std::optional<std::string> password;
};

// Step 2 alone, without storage. attributeImages: ids of the account's live screenshots of purpose
// "attribute" (empty for a new account).
SettledAccount settleAccount(const AccountBody& body, const AccountCatalogue& catalogue, const AccountCheck& how,
                             const std::set<std::string>& attributeImages = {});

// Step 3: the records of the tenant an account names by id outside the catalogue: the recovery employee (an
// employee login of the tenant) and the dictionary items (recovery_channel, distribution_tag, account_tag). An
// account is given only one in use now: an enabled employee, an enabled item that is not deleted. An id the
// account carries already (`kept`) may stay whatever became of it since, as its own disabled account type may.
// Each refusal is 400 VALIDATION_FAILED naming the member. The batch edit checks its tags through the same calls.
class AccountReferences {
public:
    AccountReferences(soci::session& sql, std::string tenantId);

    void recoveryEmployee(const std::string& id, const std::string& kept = {}) const;
    void recoveryChannel(const std::string& id, const std::string& kept = {}) const;
    void distributionTag(const std::string& id, const std::string& kept = {}) const;
    void tags(const std::vector<std::string>& ids, const std::vector<std::string>& kept = {}) const;
    // All four of the account, against what `stored` carries (nothing: a new account).
    void check(const GameAccount& a, const GameAccount* stored) const;

    const organization::DictionaryIndex& dictionary() const { return items_; }

private:
    soci::session& sql_;
    std::string tenantId_;
    organization::DictionaryIndex items_;
};

// The account in stock with the game and login account, other than exceptId: not voided and not sold.
struct ActiveAccount {
    std::string id;
    std::string number;
    std::string status;  // the effective status
};
std::optional<ActiveAccount> activeAccountWith(soci::session& sql, const std::string& tenantId,
                                               const std::string& gameId, const std::string& loginAccount,
                                               const std::string& exceptId = {});
// 409 ACCOUNT_DUPLICATE: "该游戏账号已在库，编码 {number}（{status}），不能重复录入".
[[noreturn]] void refuseDuplicate(const ActiveAccount& active);

// Holds the tenant's intake lock until the transaction ends, so two writes of the same login account cannot both
// pass the duplicate rule. Only inside a write transaction.
void lockIntake(soci::session& sql, const std::string& tenantId);

// Steps 1 to 4 inside the transaction of the write: loads the game, its servers and form and the account's
// attribute images, settles the body, checks its references, and, on create or when an edit changes the game or
// the login account, takes the intake lock and refuses a duplicate.
SettledAccount checkAccountBody(soci::session& sql, const std::string& tenantId, const input::Object& in,
                                const AccountCheck& how, const std::vector<std::string>& alsoAllowed = {});

}  // namespace wb::inventory
