// The store rules that need no storage: the login state machine, masking, identities, distribution defaults.
#include <gtest/gtest.h>

#include "channels/channels_feature.h"
#include "channels/stores.h"
#include "tools/crypto.h"

namespace wb::channels {
namespace {

TEST(LoginStateMachine, EveryEventFromEveryState) {
    using E = LoginEvent;
    struct Case {
        LoginState from;
        LoginEvent event;
        LoginState to;
    };
    const LoginState unverified{status::unverified, false}, connecting{status::connecting, false},
        relogging{status::connecting, true}, verified{status::verified, true}, expired{status::expired, false};
    const std::vector<Case> cases = {
        {unverified, E::MachineStarted, connecting},
        {verified, E::MachineStarted, relogging},
        {expired, E::MachineStarted, connecting},
        {connecting, E::MachineSucceeded, verified},
        {connecting, E::MachineFailed, unverified},
        // A re-login that fails leaves the login that was working.
        {relogging, E::MachineFailed, verified},
        // A late failure report changes nothing that is not a login under way.
        {verified, E::MachineFailed, verified},
        {expired, E::MachineFailed, expired},
        {unverified, E::Imported, verified},
        {expired, E::Imported, verified},
        {verified, E::Refreshed, verified},
        {connecting, E::Refreshed, verified},
        {expired, E::Refreshed, expired},
        {unverified, E::Refreshed, unverified},
        {verified, E::Disabled, unverified},
        {expired, E::Disabled, unverified},
        {relogging, E::Disabled, unverified},
        {verified, E::IdentityChanged, unverified},
        {verified, E::CheckValid, verified},
        {verified, E::CheckInvalid, expired},
        // Only a login the store has can be found refused.
        {connecting, E::CheckInvalid, connecting},
        {unverified, E::CheckInvalid, unverified},
        {verified, E::SessionLost, expired},
        {relogging, E::SessionLost, expired},
        {unverified, E::SessionLost, unverified},
    };
    for (const auto& c : cases) {
        auto to = nextLoginState(c.from, c.event);
        EXPECT_EQ(to.status, c.to.status) << c.from.status << (c.from.hasSession ? "+session" : "") << " event " << static_cast<int>(c.event);
        EXPECT_EQ(to.hasSession, c.to.hasSession) << c.from.status << " event " << static_cast<int>(c.event);
    }
}

TEST(MaskAccount, ShowsNeitherTheWholeAccountNorItsLength) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a", "****"},
        {"ab", "****"},
        {"abc", "a****c"},
        {"acct-1", "a****1"},
        {"1234567", "1****7"},
        {"13812345678", "138****78"},
        {"dealer@example.com", "dea****om"},
        {"张三丰", "张****丰"},
        {"螃蟹商家账号一号店", "螃蟹商****号店"},
    };
    for (const auto& [account, masked] : cases) EXPECT_EQ(maskAccount(account), masked) << account;
    EXPECT_EQ(maskAccount("13812345678").size(), maskAccount("13812345678999").size());
}

TEST(SellerIdentity, PersonalOnlyWhereThePlatformOffersIt) {
    EXPECT_EQ(effectiveIdentity("pangxie", "personal"), "personal");
    EXPECT_EQ(effectiveIdentity("pangxie", "merchant"), "merchant");
    EXPECT_EQ(effectiveIdentity("panzhi", "personal"), "merchant");
    EXPECT_EQ(effectiveIdentity("xianyu", "personal"), "merchant");
    EXPECT_EQ(effectiveSubAccount("personal", "sub_1"), "");
    EXPECT_EQ(effectiveSubAccount("merchant", "sub_1"), "sub_1");
    EXPECT_NE(storePlatform("pangxie"), nullptr);
    EXPECT_NE(storePlatform("panzhi"), nullptr);
    EXPECT_EQ(storePlatform("xianyu"), nullptr);
}

TEST(Distribution, StoredKeysOverrideTheDefaultsOneByOne) {
    auto merged = withDefaults(nlohmann::json{{"ratio", 150}, {"unknownKey", 1}});
    EXPECT_EQ(merged["ratio"], 150);
    EXPECT_EQ(merged["listDelayMinutes"], 0);
    EXPECT_EQ(merged["intervalSeconds"], 3);
    EXPECT_EQ(merged["pushEnabled"], true);
    EXPECT_EQ(merged["renovateEnabled"], false);
    EXPECT_EQ(merged["renovateAfterDays"], 7);
    EXPECT_EQ(merged["renovateDailyLimit"], 100);
    EXPECT_EQ(merged["markup"], "0.00");
    EXPECT_EQ(merged["renovateWindows"], nlohmann::json::parse(R"([{"start":"09:00","end":"22:00"}])"));
    EXPECT_FALSE(merged.contains("unknownKey"));
}

// The work kind the feature hands the hub must not keep the hub alive through the feature's context: a service
// that is shut down (every test, every fuzz run) would otherwise leave the hub and all it holds behind.
TEST(ChannelsFeature, LetsGoOfTheHubWhenDropped) {
    std::weak_ptr<agents::Hub> seen;
    const tools::SecretBox box(tools::randomBytes(32));
    {
        auto hub = std::make_shared<agents::Hub>(agents::Policy{});
        seen = hub;
        auto feature = channels::feature({hub, box, {}, {}, {}});
    }
    EXPECT_TRUE(seen.expired());
}

}  // namespace
}  // namespace wb::channels
