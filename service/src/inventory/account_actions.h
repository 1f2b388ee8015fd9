// The account actions that move an account between 正常, 问题号 and 作废号 and close its recovery order, as plain
// rules: what each one needs the account to be in, the reason it asks for, and the account it leaves behind.
// The handlers only read the body, apply the rule and store the difference (so the change log shows it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/game_account.h"

namespace wb::inventory {

enum class AccountAction { MarkProblem, Restore, Void, VoidRestore, RecoveryComplete, RecoveryReturn };

// How an action asks for its reason.
enum class ReasonRule { None, Optional, Required };

struct ActionRule {
    AccountAction action;
    std::string_view path;        // the last segment of /game-accounts/{id}/actions/{path}
    std::string_view permission;  // the key the route requires
    std::string_view title;       // what the operation log and the change log call it
    ReasonRule reason;
    std::string_view reasonLabel;  // the field's label in messages
    std::size_t reasonMaxChars;
};
const std::vector<ActionRule>& accountActions();
const ActionRule& ruleOf(AccountAction action);

// The value voidSource takes when a process, not a person, voided the account; such accounts cannot be
// restored.
inline constexpr std::string_view kVoidedByRecoveryReturn = "recovery-return";
// The void reason a return to the seller leaves.
inline constexpr std::string_view kReturnVoidReason = "还号";
// recoveryStatus values the actions read and write.
inline constexpr std::string_view kRecovering = "回收中";
inline constexpr std::string_view kRecoveryDone = "已完成";
inline constexpr std::string_view kRecoveryReturned = "已退还";

// Nothing when the account is in the state the action needs, else the Chinese reason it is refused.
std::optional<std::string> refusalOf(AccountAction action, const GameAccount& account);

// The account after the action (the caller checked refusalOf first). The flow status stays where it is: a
// problem or voided account keeps 已上架 until its listings are taken down, and a sold one stays sold; only
// void-restore sets it, to 待上架, because a restored account starts over from stock.
GameAccount applyAction(AccountAction action, GameAccount account, const std::string& reason);

// The text stored with each change-log row of the action: its title, and the reason when one was given.
std::string historyReason(AccountAction action, const std::string& reason);

}  // namespace wb::inventory
