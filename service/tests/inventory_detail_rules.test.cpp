// The account detail's pure rules: each account action in and out of the state it needs and the account it
// leaves; the purposes never deleted by hand; the check of a new screenshot order.
#include <gtest/gtest.h>

#include "inventory/account_actions.h"
#include "inventory/account_screenshots.h"

namespace wb::inventory {
namespace {

using A = AccountAction;

// Builds an account that is already in the given state, so a case needs no earlier actions to
// reach it. The reason that matches the standing is filled in ("旧问题" or "旧作废"), which lets the
// transition table tell a reason that was cleared from one that was never set. recovery stays
// nullopt for an account without a recovery order.
GameAccount accountIn(std::string flow, std::string standing, std::string voidSource = "", std::string mergedInto = "",
                      std::optional<std::string> recovery = std::nullopt) {
    GameAccount a;
    a.status = std::move(flow);
    a.accountStatus = std::move(standing);
    a.voidSource = std::move(voidSource);
    a.mergedInto = std::move(mergedInto);
    a.recoveryStatus = std::move(recovery);
    if (a.accountStatus == "问题号") a.problemReason = "旧问题";
    if (a.accountStatus == "作废号") a.voidReason = "旧作废";
    return a;
}

TEST(AccountActionRules, EachActionIsRefusedOutsideTheStateItNeeds) {
    struct Case {
        const char* name;
        A action;
        GameAccount account;
        const char* refusal;  // "" = allowed
    };
    // The refused VoidRestore cases other than the normal account are all 作废号, so the standing
    // alone would let them through. One is stopped by its voidSource, one by its mergedInto and
    // one by the flow 已售出, with a message of its own in each case.
    const Case cases[] = {
        {"mark a normal listed account", A::MarkProblem, accountIn("已上架", "正常"), ""},
        {"mark a sold account", A::MarkProblem, accountIn("已售出", "正常"), ""},
        {"mark a problem account again", A::MarkProblem, accountIn("待上架", "问题号"), "该账号已是问题号"},
        {"mark a voided account", A::MarkProblem, accountIn("待上架", "作废号"), "作废号不能标记问题号"},
        {"restore a problem account", A::Restore, accountIn("已上架", "问题号"), ""},
        {"restore a normal account", A::Restore, accountIn("待上架", "正常"), "只有问题号才能恢复正常"},
        {"restore a voided account", A::Restore, accountIn("待上架", "作废号"), "只有问题号才能恢复正常"},
        {"void a normal account", A::Void, accountIn("待上架", "正常"), ""},
        {"void a problem account", A::Void, accountIn("已上架", "问题号"), ""},
        {"void a voided account", A::Void, accountIn("待上架", "作废号"), "该账号已作废"},
        {"restore a hand-voided account", A::VoidRestore, accountIn("已上架", "作废号"), ""},
        {"restore a normal account from void", A::VoidRestore, accountIn("待上架", "正常"), "只有作废号才能作废恢复"},
        {"restore an account voided by a return", A::VoidRestore, accountIn("待上架", "作废号", "recovery-return"),
         "只能恢复手动作废的号，售后联动、退还号主的作废不能恢复"},
        {"restore a merged account", A::VoidRestore, accountIn("待上架", "作废号", "", "other-id"),
         "已合并到其他账号的作废号不能恢复"},
        {"restore a sold voided account", A::VoidRestore, accountIn("已售出", "作废号"), "已售出的作废号不能恢复"},
        {"complete a running recovery", A::RecoveryComplete, accountIn("待上架", "正常", "", "", "回收中"), ""},
        {"complete without a recovery order", A::RecoveryComplete, accountIn("待上架", "正常"), "只有回收中的账号才能完成回收"},
        {"complete a completed recovery", A::RecoveryComplete, accountIn("待上架", "正常", "", "", "已完成"),
         "只有回收中的账号才能完成回收"},
        {"return a running recovery", A::RecoveryReturn, accountIn("待上架", "问题号", "", "", "回收中"), ""},
        {"return a returned recovery", A::RecoveryReturn, accountIn("待上架", "作废号", "recovery-return", "", "已退还"),
         "只有回收中的账号才能退还号主"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refusal = refusalOf(c.action, c.account);
        // No refusal becomes "", the table's mark for an allowed action. Comparing the whole text
        // also pins which rule refused, not merely that one did.
        EXPECT_EQ(refusal.value_or(""), c.refusal);
    }
}

// Compares six fields of the result with the row, so a field the action must leave alone is
// checked along with those it changes.
TEST(AccountActionRules, EachActionLeavesTheAccountInItsNewState) {
    struct Case {
        const char* name;
        A action;
        GameAccount before;
        const char* reason;
        // From here on the members are the expected state afterwards. An empty text means the
        // field must be empty, even where accountIn had filled it.
        const char* flow;
        const char* standing;
        const char* problemReason;
        const char* voidReason;
        const char* voidSource;
        std::optional<std::string> recovery;
    };
    // Marking keeps the flow, so 已售出 stays 已售出, while a void restore resets it from 已上架 to 待上架.
    // Voiding a 问题号 swaps the reasons: "旧问题" goes away and "找回风险" becomes the void reason.
    const Case cases[] = {
        {"mark problem keeps the flow", A::MarkProblem, accountIn("已售出", "正常"), "买家投诉", "已售出", "问题号", "买家投诉",
         "", "", std::nullopt},
        {"restore clears the problem", A::Restore, accountIn("已上架", "问题号"), "已解决", "已上架", "正常", "", "", "",
         std::nullopt},
        {"void a problem account", A::Void, accountIn("已上架", "问题号"), "找回风险", "已上架", "作废号", "", "找回风险", "",
         std::nullopt},
        {"void restore starts over from stock", A::VoidRestore, accountIn("已上架", "作废号"), "误操作", "待上架", "正常", "",
         "", "", std::nullopt},
        {"complete the recovery", A::RecoveryComplete, accountIn("待上架", "正常", "", "", "回收中"), "", "待上架", "正常",
         "", "", "", "已完成"},
        {"return to the seller voids for good", A::RecoveryReturn, accountIn("待上架", "问题号", "", "", "回收中"), "号主要回",
         "待上架", "作废号", "", "还号", "recovery-return", "已退还"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto after = applyAction(c.action, c.before, c.reason);
        EXPECT_EQ(after.status, c.flow);
        EXPECT_EQ(after.accountStatus, c.standing);
        EXPECT_EQ(after.problemReason, c.problemReason);
        EXPECT_EQ(after.voidReason, c.voidReason);
        EXPECT_EQ(after.voidSource, c.voidSource);
        EXPECT_EQ(after.recoveryStatus, c.recovery);
        // The state an action leaves must lie outside the state it needs. MarkProblem leaves a
        // 问题号, for example, and refusalOf answers that with 该账号已是问题号.
        EXPECT_TRUE(refusalOf(c.action, after).has_value()) << "no action can run twice in a row";
    }
    // A returned account can never be brought back by hand.
    auto returned = applyAction(A::RecoveryReturn, accountIn("待上架", "正常", "", "", "回收中"), "");
    // This return starts from a 正常 account with no reason given, where the table's return starts
    // from a 问题号 with one. Neither difference may open a way back.
    EXPECT_TRUE(refusalOf(A::VoidRestore, returned).has_value());
}

// The label and the reason are joined by a full-width colon, and an empty reason drops the colon
// too, so 完成回收 stands alone.
TEST(AccountActionRules, HistoryCarriesTheActionAndItsReason) {
    EXPECT_EQ(historyReason(A::MarkProblem, "买家投诉"), "标记问题号：买家投诉");
    EXPECT_EQ(historyReason(A::RecoveryComplete, ""), "完成回收");
    for (const auto& rule : accountActions()) {
        // Compares addresses, not contents: ruleOf must return a reference into the same table
        // that accountActions() walks. A copy with equal values would fail.
        EXPECT_EQ(&ruleOf(rule.action), &rule);
        EXPECT_TRUE(rule.permission.starts_with("account.")) << rule.path;
        // "account." has 8 characters, so substr(8) is the part behind the dot, and it must equal
        // the action's path.
        EXPECT_EQ(rule.permission.substr(8), rule.path) << "each action has the key of its own name";
    }
}

TEST(ScreenshotRules, AnOrderNamesEveryStoredScreenshotExactlyOnce) {
    const std::vector<std::string> stored = {"a", "b", "c"};
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool refused;
    };
    // Counting is not enough to find a wrong order, since {"c", "a", "x"} has three ids like the
    // stored list. Looking up each id is not enough either, since {"a", "a", "b"} names only
    // stored ones and still leaves out "c".
    const Case cases[] = {
        {"the same order", {"a", "b", "c"}, false},
        {"a new order", {"c", "a", "b"}, false},
        {"one missing", {"c", "a"}, true},
        {"a foreign one instead", {"c", "a", "x"}, true},
        {"a foreign one added", {"c", "a", "b", "x"}, true},
        {"one twice instead of another", {"a", "a", "b"}, true},
        {"nothing", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orderProblem(stored, c.ids).has_value(), c.refused);
    }
    EXPECT_FALSE(orderProblem({}, {})) << "an account without screenshots orders nothing";
}

// Both answers of writtenByProcess are listed by hand. A purpose added later is not covered until
// it is put into one of the two lists.
TEST(ScreenshotRules, OnlyImagesTheBusinessWritesAreKeptFromDeletion) {
    for (const char* p : {"platform_profile", "sale_receipt"}) EXPECT_TRUE(writtenByProcess(p)) << p;
    for (const char* p : {"cover", "product_detail", "game", "attribute", "internal"}) EXPECT_FALSE(writtenByProcess(p)) << p;
}

}  // namespace
}  // namespace wb::inventory
