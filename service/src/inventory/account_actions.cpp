/*
 * Keeps each account action as three pieces that share the enum: a row of the rule table, a check
 * of the account's state and a change made on a copy of the account. A caller looks up the rule,
 * asks for a refusal and applies the action when there is none; applying does not check again.
 * Nothing here stores anything, so the change exists only in the returned copy.
 */
#include "inventory/account_actions.h"

#include <stdexcept>

namespace wb::inventory {

const std::vector<ActionRule>& accountActions() {
    static const std::vector<ActionRule> v = {
        {AccountAction::MarkProblem, "mark-problem", "account.mark-problem", "标记问题号", ReasonRule::Required, "问题号理由", 500},
        {AccountAction::Restore, "restore", "account.restore", "恢复正常", ReasonRule::Required, "操作原因", 500},
        {AccountAction::Void, "void", "account.void", "作废账号", ReasonRule::Required, "作废理由", 500},
        {AccountAction::VoidRestore, "void-restore", "account.void-restore", "作废恢复", ReasonRule::Required, "恢复原因", 500},
        {AccountAction::RecoveryComplete, "recovery-complete", "account.recovery-complete", "完成回收", ReasonRule::None, "", 0},
        {AccountAction::RecoveryReturn, "recovery-return", "account.recovery-return", "退还号主", ReasonRule::Optional, "说明", 500},
    };
    return v;
}

// A linear search over the table. An action added to the enum without a row there throws at its
// first lookup rather than at compile time.
const ActionRule& ruleOf(AccountAction action) {
    for (const auto& s : accountActions())
        if (s.action == action) return s;
    throw std::logic_error("an account action without a rule");
}

namespace {

bool recovering(const GameAccount& a) { return a.recoveryStatus && *a.recoveryStatus == kRecovering; }

}  // namespace

std::optional<std::string> refusalOf(AccountAction action, const GameAccount& a) {
    switch (action) {
        case AccountAction::MarkProblem:
            if (a.accountStatus == standing::problem) return "该账号已是问题号";
            // Problem accounts were answered above, so what reaches this test and fails it is
            // refused as voided.
            if (a.accountStatus != standing::normal) return "作废号不能标记问题号";
            return std::nullopt;
        case AccountAction::Restore:
            if (a.accountStatus != standing::problem) return "只有问题号才能恢复正常";
            return std::nullopt;
        case AccountAction::Void:
            // Normal and problem accounts both pass, and so does a sold one: the flow status plays
            // no part here.
            if (a.accountStatus == standing::voided) return "该账号已作废";
            return std::nullopt;
        case AccountAction::VoidRestore:
            if (a.accountStatus != standing::voided) return "只有作废号才能作废恢复";
            // applyAction fills voidSource on a return to the seller and leaves it alone on a
            // manual void, so an empty one marks the manual case.
            if (!a.voidSource.empty()) return "只能恢复手动作废的号，售后联动、退还号主的作废不能恢复";
            if (!a.mergedInto.empty()) return "已合并到其他账号的作废号不能恢复";
            if (a.status == flow::sold) return "已售出的作废号不能恢复";
            return std::nullopt;
        case AccountAction::RecoveryComplete:
            if (!recovering(a)) return "只有回收中的账号才能完成回收";
            return std::nullopt;
        case AccountAction::RecoveryReturn:
            if (!recovering(a)) return "只有回收中的账号才能退还号主";
            return std::nullopt;
    }
    return std::nullopt;
}

GameAccount applyAction(AccountAction action, GameAccount a, const std::string& reason) {
    switch (action) {
        case AccountAction::MarkProblem:
            a.accountStatus = standing::problem;
            a.problemReason = reason;
            break;
        case AccountAction::Restore:
            // The reason it was a problem stays in the change log; the record shows it only while it is one.
            a.accountStatus = standing::normal;
            a.problemReason.clear();
            break;
        case AccountAction::Void:
            a.accountStatus = standing::voided;
            a.voidReason = reason;
            // A voided account that was a problem drops that reason, so a later void-restore to
            // normal brings none back.
            a.problemReason.clear();
            break;
        case AccountAction::VoidRestore:
            a.accountStatus = standing::normal;
            a.status = flow::unlisted;
            a.voidReason.clear();
            break;
        case AccountAction::RecoveryComplete:
            a.recoveryStatus = std::string(kRecoveryDone);
            break;
        case AccountAction::RecoveryReturn:
            a.recoveryStatus = std::string(kRecoveryReturned);
            a.accountStatus = standing::voided;
            a.voidReason = kReturnVoidReason;
            a.voidSource = kVoidedByRecoveryReturn;
            a.problemReason.clear();
            break;
    }
    return a;
}

// With the reason "x" the text is the title, a full-width colon and x; with none it is the title
// alone.
std::string historyReason(AccountAction action, const std::string& reason) {
    std::string title(ruleOf(action).title);
    return reason.empty() ? title : title + "：" + reason;
}

}  // namespace wb::inventory
