/*
 * Turns the JSON members of an account body into a GameAccount that can be written, or throws an
 * ApiError naming the member at fault. checkAccountBody runs the steps in order: it reads the
 * body, loads the catalogue of the game that will be in effect, lays the body over the stored
 * account, checks the result, then looks up ids outside the catalogue and duplicates. The
 * `present` set ties the steps together, because it separates a member sent empty from one not
 * sent. The stored account serves as the second yardstick: values it already holds are often
 * accepted where new ones would be refused.
 */
#include "inventory/account_input.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "catalog/attributes_repository.h"
#include "catalog/games_repository.h"
#include "catalog/servers_repository.h"
#include "core/errors.h"
#include "organization/employees.h"
#include "storage/sql.h"
#include "tools/amounts.h"
#include "tools/business_time.h"
#include "tools/encoding.h"

namespace wb::inventory {

using nlohmann::json;
using storage::Sql;

namespace {

// Being noreturn is what lets callers go on without an else: `option` reads o->enabled right after
// `if (!o) fail(...)`, and attributeValue ends in a call to it instead of a return.
[[noreturn]] void fail(const std::string& field, const std::string& message) {
    throw ApiError(codes::invalid, message, field);
}

// The members of the account body, in the order the account form shows them.
const std::vector<std::string>& bodyMembers() {
    // readAccountBody checks each key against this list before it reads a value, so a new member
    // has to be added here as well as to readAccountBody and apply; left out here, it is refused
    // as unsupported.
    static const std::vector<std::string> v = {
        "gameId",       "accountType",       "serverId",          "loginAccount",      "uid",
        "password",     "realNameStatus",    "costPrice",         "sellingPrice",      "negotiable",
        "recoveryEmployeeId", "recoveryChannelId", "recoveryPaidAt", "distributionTagId", "tagIds",
        "boundPhone",   "rebindAt",          "sellerPhone",       "notes",             "productTitle",
        "productDescription", "gameAttributes"};
    return v;
}

// The type test has to come first: get_ref throws on a value that is not a string.
bool blankText(const json& v) { return v.is_string() && tools::trim(v.get_ref<const std::string&>()).empty(); }

// The value's own label in messages: the form's label of the fixed field.
std::string labelOf(std::string_view key) {
    if (const auto* f = catalog::findFixedField(key)) return std::string(f->label);
    return std::string(key);
}

// --- reading the standard members ---------------------------------------------------------------------------

class Reader {
public:
    // Keeps references only, so the input object and the body must both outlive the reader.
    Reader(const input::Object& in, AccountBody& body) : in_(in), body_(body) {}

    // Whether the member is there (null included); marks it present.
    bool take(const char* key) {
        // An absent member leaves both `present` and the caller's variable untouched, which is how
        // an edit later tells "not sent" from "sent empty".
        if (!in_.present(key)) return false;
        body_.present.insert(key);
        return true;
    }
    // A text member; null reads as "".
    void text(const char* key, std::string& out, input::Text rule) {
        if (!take(key)) return;
        // Emptiness is let through here whatever the rule says, because reading does not know the
        // write mode or the game's field settings; settleAccount decides whether an empty text is
        // acceptable. `rule` is a by-value copy, so the change stays local.
        rule.allowEmpty = true;
        out = in_[key].given() ? in_[key].text(rule) : "";
    }
    // An id member; "" or null reads as none.
    void id(const char* key, std::string& out, const std::string& label) {
        if (!take(key)) return;
        auto v = in_[key];
        // Blank text is caught before v.id sees it, so "  " clears the field instead of being
        // judged as an id.
        out = (!v.given() || blankText(v.json())) ? "" : tools::trim(v.id(label));
    }
    void amount(const char* key, std::optional<std::int64_t>& out, const std::string& label) {
        if (!take(key)) return;
        auto v = in_[key];
        out = (!v.given() || blankText(v.json())) ? std::nullopt : std::optional(v.amount({.label = label}));
    }
    void time(const char* key, std::optional<std::int64_t>& out, const std::string& label) {
        if (!take(key)) return;
        auto v = in_[key];
        out = (!v.given() || blankText(v.json())) ? std::nullopt : std::optional(v.dateTime(label));
    }
    // Unlike `time`, which yields an integer, a date stays text.
    void date(const char* key, std::optional<std::string>& out, const std::string& label) {
        if (!take(key)) return;
        auto v = in_[key];
        out = (!v.given() || blankText(v.json())) ? std::nullopt : std::optional(v.date(label));
    }

private:
    const input::Object& in_;
    AccountBody& body_;
};

// --- attribute values ---------------------------------------------------------------------------------------

struct FormIndex {
    // The maps point into the AttributeForm given to the constructor, so that form must outlive
    // the index and its vectors must not change meanwhile. settleAccount meets this by indexing
    // the catalogue it holds by const reference.
    std::map<std::string, const catalog::AttributeDefinition*> definitions;
    std::map<std::string, const catalog::AttributeGroup*> groups;
    std::map<std::string, std::map<std::string, const catalog::AttributeOption*>> options;  // by attribute

    explicit FormIndex(const catalog::AttributeForm& form) {
        for (const auto& d : form.definitions) definitions[d.id] = &d;
        for (const auto& g : form.groups) groups[g.id] = &g;
        for (const auto& o : form.options) options[o.attributeId][o.id] = &o;
    }
    // Enabled, and in an enabled group or in none (a group that is gone counts as none, as the form shows it).
    bool active(const catalog::AttributeDefinition& d) const {
        if (!d.enabled) return false;
        auto g = groups.find(d.groupId);
        return g == groups.end() || g->second->enabled;
    }
};

// Only null, blank text and [] count as empty. false and 0 are values, so a boolean answered "no"
// satisfies a required attribute.
bool emptyAttribute(const json& v) { return v.is_null() || blankText(v) || (v.is_array() && v.empty()); }

// Limits are held as text and compared as doubles. A limit that is absent or does not parse gives
// nothing, and attributeValue then leaves that side of the range open.
std::optional<double> bound(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto d = tools::parseDecimal(*text, 20);
    return d ? std::optional(d->approx) : std::nullopt;
}

// "2026-12-21T10:30:00+08:00": a date and time to the minute, seconds 00, with an offset.
bool minuteDateTime(const std::string& text) {
    // The pattern checks the shape alone: 2026-13-40T10:30:00Z matches it, which is why the text
    // must also get through parseDateTime. 10:30:00.000Z passes the shape, while 10:30:15Z or a
    // time without an offset does not.
    static const std::regex shape(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00(\.0+)?([+-]\d{2}:\d{2}|Z)$)");
    return std::regex_match(text, shape) && tools::parseDateTime(text).has_value();
}

// A list of distinct ids, in the order given.
std::vector<std::string> idList(const json& v, const std::string& path, const std::string& message) {
    if (!v.is_array()) fail(path, message);
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) fail(path, message);
        auto id = item.get<std::string>();
        // Repeats are dropped silently and the first position wins: ["b","a","b"] becomes
        // ["b","a"].
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

// The value a changed attribute is stored with, or the refusal. `stored` is the account's value before.
json attributeValue(const catalog::AttributeDefinition& d, const FormIndex& index, const json& v, const json& stored,
                    const std::set<std::string>& images, const std::string& path) {
    // One branch per value kind, each ending in a return or a refusal, with an unknown kind
    // refused at the end. Null, blank text and [] do not get this far, since settleAccount treats
    // them as removal, and neither does a value equal to the stored one.
    const auto& label = d.label;
    const auto& type = d.valueType;
    if (type == "string") {
        if (!v.is_string()) fail(path, label + "应为文本");
        const auto& s = v.get_ref<const std::string&>();
        if (auto problem = input::textProblem(s)) fail(path, label + *problem);
        // Length is counted in characters, not bytes: "中文" is 2 characters though it takes 6 bytes
        // in UTF-8, so a minLength of 3 refuses it.
        auto chars = static_cast<std::int64_t>(tools::utf8Length(s));
        if ((d.rules.minLength && chars < *d.rules.minLength) || (d.rules.maxLength && chars > *d.rules.maxLength))
            fail(path, label + "：请输入符合长度要求的内容");
        return v;
    }
    if (type == "number") {
        if (!v.is_number()) fail(path, label + "应为数字");
        double n = v.get<double>();
        auto min = bound(d.rules.min), max = bound(d.rules.max);
        // Both limits are inclusive: with min 1 and max 10, 1 and 10 pass. The integer rule looks
        // at the value and not at how it was written, so 3.0 passes and 3.5 does not.
        if (!std::isfinite(n) || (min && n < *min) || (max && n > *max) || (d.rules.integer && std::trunc(n) != n))
            fail(path, label + "：请输入符合范围要求的数字");
        // The JSON value is returned rather than `n`, so a large integer is not rounded by the
        // trip through double.
        return v;
    }
    if (type == "boolean") {
        if (!v.is_boolean()) fail(path, label + "应为是或否");
        return v;
    }
    if (type == "datetime") {
        if (!v.is_string() || !minuteDateTime(v.get<std::string>())) fail(path, label + "应为精确到分钟的日期时间");
        return v;
    }
    auto optionsOf = index.options.find(d.id);
    // Looks the id up among this attribute's own options, so an option of another attribute counts
    // as unknown. `kept` excuses a disabled option but not one that has gone from the form.
    auto option = [&](const std::string& id, const std::set<std::string>& kept) {
        const catalog::AttributeOption* o = nullptr;
        if (optionsOf != index.options.end()) {
            auto it = optionsOf->second.find(id);
            if (it != optionsOf->second.end()) o = it->second;
        }
        if (!o) fail(path, label + "的选项无效");
        if (!o->enabled && !kept.count(id)) fail(path, label + "的选项「" + o->label + "」已停用");
    };
    if (type == "option") {
        if (!v.is_string()) fail(path, label + "的选项无效");
        std::set<std::string> kept;
        if (stored.is_string()) kept.insert(stored.get<std::string>());
        option(v.get<std::string>(), kept);
        return v;
    }
    if (type == "option_list") {
        auto ids = idList(v, path, label + "的选项无效");
        // Ids already in the stored list may stay though disabled since. With ["x","b"] stored and
        // x now disabled, ["x","c"] passes if c is enabled, while adding x to an account without
        // it is refused.
        std::set<std::string> kept;
        if (stored.is_array())
            for (const auto& s : stored)
                if (s.is_string()) kept.insert(s.get<std::string>());
        for (const auto& id : ids) option(id, kept);
        // The list without repeats is what gets stored, so it can be shorter than the one sent.
        return ids;
    }
    if (type == "image") {
        auto ids = idList(v, path, label + "应为图片列表");
        // The limit applies after repeats are dropped: ten ids of which two are equal count as
        // nine and pass.
        if (ids.size() > kAttributeImagesMax)
            fail(path, label + "最多 " + std::to_string(kAttributeImagesMax) + " 张图片");
        // There is no exception for ids stored before: once the list changes, each id in it must
        // be in `images`. For a new account that set is empty, so an image id sent on create is
        // refused.
        for (const auto& id : ids)
            if (!images.count(id)) fail(path, label + "的图片不属于该账号，请重新上传");
        return ids;
    }
    fail(path, label + "的类型不受支持");
}

// Whether a fixed field is empty in the account (what "required" refuses).
bool emptyField(const GameAccount& a, const std::string& key) {
    // Judges the account after the body has been applied, not the body. A key without a line here
    // counts as filled, so a new fixed field needs one before its "required" setting has any
    // effect.
    if (key == "uid") return a.uid.empty();
    if (key == "realNameStatus") return a.realNameStatus.empty();
    if (key == "boundPhone") return a.boundPhone.empty();
    if (key == "sellerPhone") return a.sellerPhone.empty();
    // Tests whether the optional holds a value, so a price of 0 counts as filled in.
    if (key == "costPrice") return !a.costCents;
    if (key == "sellingPrice") return !a.priceCents;
    if (key == "recoveryEmployeeId") return a.recoveryEmployeeId.empty();
    if (key == "recoveryChannelId") return a.recoveryChannelId.empty();
    if (key == "recoveryPaidAt") return !a.recoveryPaidAt;
    if (key == "distributionTagId") return a.distributionTagId.empty();
    if (key == "tagIds") return a.tagIds.empty();
    if (key == "productTitle") return a.productTitle.empty();
    if (key == "productDescription") return a.productDescription.empty();
    if (key == "notes") return a.notes.empty();
    return false;  // negotiable and rebindAt are never required
}

// Copies the members the body carried onto the account.
void apply(const AccountBody& body, const AccountCheck& how, GameAccount& a) {
    const auto& v = body.values;
    // `member` is a pointer to a GameAccount member, so one lambda serves fields of different
    // types. A member sent empty overwrites the stored value: {"notes": ""} clears the notes, {}
    // leaves them. The password and the game attributes are not copied here; settleAccount handles
    // them itself.
    auto copy = [&](const char* key, auto member) {
        if (body.has(key)) a.*member = v.*member;
    };
    copy("gameId", &GameAccount::gameId);
    copy("accountType", &GameAccount::accountType);
    copy("serverId", &GameAccount::serverId);
    copy("loginAccount", &GameAccount::loginAccount);
    copy("uid", &GameAccount::uid);
    copy("realNameStatus", &GameAccount::realNameStatus);
    // An edit without sight of the cost keeps the stored one, even if the body carries a
    // costPrice. On create there is nothing to protect, so the cost is taken regardless of
    // seesCost.
    if (how.mode == AccountWriteMode::Create || how.seesCost) copy("costPrice", &GameAccount::costCents);
    copy("sellingPrice", &GameAccount::priceCents);
    copy("negotiable", &GameAccount::negotiable);
    copy("recoveryEmployeeId", &GameAccount::recoveryEmployeeId);
    copy("recoveryChannelId", &GameAccount::recoveryChannelId);
    copy("recoveryPaidAt", &GameAccount::recoveryPaidAt);
    copy("distributionTagId", &GameAccount::distributionTagId);
    copy("tagIds", &GameAccount::tagIds);
    copy("boundPhone", &GameAccount::boundPhone);
    copy("rebindAt", &GameAccount::rebindAt);
    copy("sellerPhone", &GameAccount::sellerPhone);
    copy("notes", &GameAccount::notes);
    copy("productTitle", &GameAccount::productTitle);
    copy("productDescription", &GameAccount::productDescription);
}

}  // namespace

AccountBody readAccountBody(const input::Object& in, const std::vector<std::string>& alsoAllowed) {
    // Unknown keys are refused before any value is read. After that the reads below run in a fixed
    // order and the first failure throws, so their order decides which problem is reported when
    // there are several.
    for (const auto& key : in.keys()) {
        const auto& members = bodyMembers();
        if (std::find(members.begin(), members.end(), key) == members.end() &&
            std::find(alsoAllowed.begin(), alsoAllowed.end(), key) == alsoAllowed.end())
            in[key].fail("不支持的字段");
    }
    AccountBody body;
    auto& v = body.values;
    Reader r(in, body);
    r.id("gameId", v.gameId, "游戏");
    // Only the length is checked here; whether the code belongs to the game has to wait for
    // settleAccount, which has the catalogue.
    r.text("accountType", v.accountType, {.label = "账号类型", .maxChars = catalog::kAccountTypeCodeMax});
    r.id("serverId", v.serverId, "区服");
    r.text("loginAccount", v.loginAccount,
           {.label = "游戏账号", .maxChars = kLoginAccountMaxChars,
            .tooLong = "游戏账号最多 " + std::to_string(kLoginAccountMaxChars) + " 个字"});
    r.text("uid", v.uid, {.label = "UID", .maxChars = kUidMaxChars, .tooLong = "UID 最多 64 个字符"});
    // Passwords are kept exactly as typed, spaces included.
    r.text("password", body.password, {.label = "游戏密码", .trim = false, .maxChars = kPasswordMaxChars});
    // take comes first in the condition so that a null or blank status is still marked present;
    // apply then copies the untouched default over the stored status.
    if (r.take("realNameStatus") && in["realNameStatus"].given() && !blankText(in["realNameStatus"].json()))
        v.realNameStatus = in["realNameStatus"].choice({.label = "实名状态", .allowed = realNameStatuses()});
    r.amount("costPrice", v.costCents, "回收价");
    r.amount("sellingPrice", v.priceCents, "报价");
    if (r.take("negotiable")) v.negotiable = in.boolean("negotiable", true, "接受议价");
    r.id("recoveryEmployeeId", v.recoveryEmployeeId, "回收客服");
    r.id("recoveryChannelId", v.recoveryChannelId, "收号渠道");
    r.time("recoveryPaidAt", v.recoveryPaidAt, "收号付款时间");
    r.id("distributionTagId", v.distributionTagId, "分发标签");
    if (r.take("tagIds") && in["tagIds"].given()) {
        v.tagIds = in.list("tagIds", {.label = "账号标签", .max = kAccountTagsMax},
                           [](input::Value item) { return item.id("账号标签"); });
        // std::unique drops only neighbouring repeats, hence the sort: ["b","a","b"] becomes
        // ["a","b"]. The order in which tags were sent is lost, unlike in attribute lists.
        std::sort(v.tagIds.begin(), v.tagIds.end());
        v.tagIds.erase(std::unique(v.tagIds.begin(), v.tagIds.end()), v.tagIds.end());
    }
    r.text("boundPhone", v.boundPhone, {.label = "绑定手机", .maxChars = kPhoneMaxChars});
    r.date("rebindAt", v.rebindAt, "换绑时间");
    r.text("sellerPhone", v.sellerPhone, {.label = "卖家手机", .maxChars = kPhoneMaxChars});
    r.text("notes", v.notes, {.label = "账号备注", .maxChars = kAccountNotesMaxChars, .tooLong = "账号备注最多 1000 个字"});
    r.text("productTitle", v.productTitle, {.label = "商品标题", .maxChars = kProductTitleMaxChars});
    r.text("productDescription", v.productDescription, {.label = "商品描述", .maxChars = kProductDescriptionMaxChars});
    // A null here leaves body.gameAttributes as the empty object, so no attribute is touched.
    // Clearing takes a null for each definition id inside the object.
    if (r.take("gameAttributes") && in["gameAttributes"].given()) {
        in.object("gameAttributes", "游戏资料");  // refuses anything but an object
        body.gameAttributes = in["gameAttributes"].json();
    }
    return body;
}

SettledAccount settleAccount(const AccountBody& body, const AccountCatalogue& catalogue, const AccountCheck& how,
                             const std::set<std::string>& attributeImages) {
    const bool create = how.mode == AccountWriteMode::Create;
    // A mistake of the calling code and not of the input, hence a logic_error rather than an
    // ApiError. The dereferences of `stored` below rely on this check.
    if (!create && !how.stored) throw std::logic_error("settleAccount: an edit needs the stored account");
    const GameAccount* stored = how.stored;
    SettledAccount out;
    GameAccount& a = out.account;
    // Starting from a full copy carries over whatever the body cannot set, such as the id and the
    // status. The body is applied before any check, so the checks judge the account as it would be
    // stored.
    if (!create) a = *stored;
    apply(body, how, a);

    // The game: an enabled one, or the account's own when it was disabled later.
    if (create || body.has("gameId")) {
        if (a.gameId.empty()) fail("gameId", "请选择游戏");
        if (!catalogue.game) fail("gameId", "游戏不存在或已被删除");
        // Sending back the stored gameId is no new choice, so it passes though the game was
        // disabled since. A deleted game is refused even then, by the check above.
        bool own = !create && a.gameId == stored->gameId;
        if (!catalogue.game->enabled && !own) fail("gameId", "该游戏已停用，不能选择");
    }
    // Reached only by an edit that does not send gameId. Even a change of the notes alone is
    // refused until the body names an existing game.
    if (!catalogue.game) throw ApiError(codes::conflict, "账号的游戏已不存在，请先选择游戏", "gameId");
    const auto& game = *catalogue.game;
    // Compares ids rather than looking at `present`, so a form that sends every member back does
    // not count as a change of game.
    const bool gameChanged = !create && a.gameId != stored->gameId;
    if (gameChanged) {
        // Type and server belong to the old game; what the body does not set again is cleared.
        if (!body.has("accountType")) a.accountType.clear();
        if (!body.has("serverId")) a.serverId.clear();
    }

    if (create || body.has("accountType") || gameChanged) {
        // An empty type is refused only while there is one to choose; a game with no enabled type
        // takes accounts without one.
        bool anyEnabled = std::any_of(game.accountTypes.begin(), game.accountTypes.end(), [](auto& t) { return t.enabled; });
        if (a.accountType.empty()) {
            if (anyEnabled) fail("accountType", "请选择账号类型");
        } else {
            auto t = std::find_if(game.accountTypes.begin(), game.accountTypes.end(),
                                  [&](auto& t) { return t.code == a.accountType; });
            // After a change of game the stored code no longer counts as the account's own: the
            // same code in the new game is a different type and must exist and be enabled there.
            // Otherwise the stored type may stay, even if disabled or gone from the game.
            bool own = !create && !gameChanged && a.accountType == stored->accountType;
            if (t == game.accountTypes.end() && !own) fail("accountType", "账号类型不属于该游戏");
            if (t != game.accountTypes.end() && !t->enabled && !own) fail("accountType", "该账号类型已停用");
        }
    }

    if (create || body.has("serverId") || gameChanged) {
        // A region that has servers is recorded through its servers; one without is recorded itself.
        auto offered = [&](const catalog::GameServer& s) {
            // Disabled children count too: a region whose only server is disabled is still not
            // offered itself, and neither is that server.
            bool regionWithServers = s.parentId.empty() &&
                                     std::any_of(catalogue.servers.begin(), catalogue.servers.end(),
                                                 [&](auto& child) { return child.parentId == s.id; });
            return s.enabled && s.selectable && !regionWithServers;
        };
        // With nothing on offer an empty server is accepted, so a game without usable servers can
        // still be recorded.
        bool anyOffered = std::any_of(catalogue.servers.begin(), catalogue.servers.end(), offered);
        if (a.serverId.empty()) {
            if (anyOffered) fail("serverId", "请选择区服");
        } else {
            auto s = std::find_if(catalogue.servers.begin(), catalogue.servers.end(),
                                  [&](auto& s) { return s.id == a.serverId && s.gameId == game.id; });
            bool own = !create && !gameChanged && a.serverId == stored->serverId;
            if (s == catalogue.servers.end() && !own) fail("serverId", "区服不属于该游戏");
            if (s != catalogue.servers.end() && !offered(*s) && !own) fail("serverId", "该区服已停用或不可录号");
        }
    }

    // Required whatever the field settings say. An edit may leave the member out but may not send
    // it empty.
    if ((create || body.has("loginAccount")) && a.loginAccount.empty()) fail("loginAccount", "请填写游戏账号");

    // The game's field settings: on create every required field; on edit the required fields the body sets.
    for (const auto& f : catalog::fixedFields()) {
        std::string key(f.key);
        if (!catalog::effectiveField(game.fieldSettings, key).required) continue;
        if (key == "password") {
            // On edit an empty password means "keep", so it is missing only when none is stored.
            // With a stored password "" passes, without one it is refused, and an edit that omits
            // the member is not asked at all.
            bool missing = create ? body.password.empty()
                                  : body.has("password") && body.password.empty() && !stored->hasPassword();
            if (missing) fail("password", "请填写游戏密码");
            continue;
        }
        // apply has ignored the costPrice of an editor who may not see it, so testing the field
        // would blame them for a stored gap they cannot fill.
        if (!create && (!body.has(key) || (key == "costPrice" && !how.seesCost))) continue;
        if (emptyField(a, key)) fail(key, "请填写" + labelOf(key));
    }
    if (!body.password.empty()) out.password = body.password;

    // Attributes: only the game's; a changed value is checked by its kind and rules, an unchanged one kept as
    // stored (its rules may have changed since).
    FormIndex index(catalogue.form);
    // An edit starts from the stored attributes, so those the body does not name stay as they are.
    json attributes = create ? json::object() : stored->gameAttributes;
    if (gameChanged) {
        // The catalogue already holds the new game's form, so only values whose definition is in
        // it survive. They are copied to a fresh object because erasing while iterating would
        // invalidate the iterator.
        json kept = json::object();
        for (const auto& [id, value] : attributes.items())
            if (index.definitions.count(id)) kept[id] = value;
        attributes = kept;
    }
    for (const auto& [id, value] : body.gameAttributes.items()) {
        if (index.definitions.count(id)) continue;
        // Lets an edit remove a leftover value whose definition has gone from the form. Null is
        // the one value accepted for such an id; sending the leftover back unchanged is refused.
        if (value.is_null() && !create) {
            attributes.erase(id);
            continue;
        }
        fail("gameAttributes." + id, "游戏资料中没有该属性，请刷新后重试");
    }
    // Walks the form rather than the body, so with several bad attributes the first in the form's
    // order is the one reported.
    for (const auto& d : catalogue.form.definitions) {
        if (!body.gameAttributes.contains(d.id)) continue;
        const auto& value = body.gameAttributes[d.id];
        std::string path = "gameAttributes." + d.id;
        // Clearing comes before the active check, so a disabled attribute can still be emptied. On
        // edit this also holds for one that is required on intake.
        if (emptyAttribute(value)) {
            attributes.erase(d.id);
            continue;
        }
        json before = attributes.value(d.id, json());
        // Must precede the checks below, so that a form sending everything back is not refused
        // over a value whose attribute or option was disabled later. A missing stored value reads
        // as null, which cannot equal `value` here because null was handled above.
        if (value == before) continue;
        if (!index.active(d)) fail(path, d.label + "已停用，不能填写");
        attributes[d.id] = attributeValue(d, index, value, before, attributeImages, path);
    }
    // An image attribute is never required here, even when its definition was saved so before the designer
    // refused it: its images can only be uploaded once the account exists.
    if (create)
        for (const auto& d : catalogue.form.definitions)
            if (d.requiredOnIntake && d.valueType != "image" && index.active(d) &&
                emptyAttribute(attributes.value(d.id, json())))
                fail("gameAttributes." + d.id, "请填写" + d.label);
    a.gameAttributes = attributes;
    return out;
}

// items_ is built from the member tenantId_, because the parameter has been moved from by then.
// This needs tenantId_ to be declared before items_ in the class, as members are initialised in
// declaration order.
AccountReferences::AccountReferences(soci::session& sql, std::string tenantId)
    : sql_(sql), tenantId_(std::move(tenantId)), items_(sql, tenantId_) {}

void AccountReferences::recoveryEmployee(const std::string& id, const std::string& kept) const {
    // An empty or unchanged id returns before any lookup; whether the employee is required is a
    // matter for the field settings.
    if (id.empty() || id == kept) return;
    auto e = organization::findEmployee(sql_, tenantId_, id);
    if (!e || !e->login.enabled) fail("recoveryEmployeeId", "回收客服不存在或已停用");
}

void AccountReferences::recoveryChannel(const std::string& id, const std::string& kept) const {
    if (id.empty() || id == kept) return;
    if (!items_.usable("recovery_channel", id)) fail("recoveryChannelId", "收号渠道不存在或已停用");
}

void AccountReferences::distributionTag(const std::string& id, const std::string& kept) const {
    if (id.empty() || id == kept) return;
    if (!items_.usable("distribution_tag", id)) fail("distributionTagId", "分发标签不存在或已停用");
}

void AccountReferences::tags(const std::vector<std::string>& ids, const std::vector<std::string>& kept) const {
    // Each tag is compared with the kept ones separately: with ["t1"] stored and ["t1","t2"] sent,
    // only t2 is looked up.
    for (const auto& id : ids)
        if (std::find(kept.begin(), kept.end(), id) == kept.end() && !items_.usable("account_tag", id))
            fail("tagIds", "账号标签不存在或已停用：" + id);
}

// Takes the settled account, not the body: a reference the body did not send equals the stored one
// and passes as kept.
void AccountReferences::check(const GameAccount& a, const GameAccount* stored) const {
    recoveryEmployee(a.recoveryEmployeeId, stored ? stored->recoveryEmployeeId : "");
    recoveryChannel(a.recoveryChannelId, stored ? stored->recoveryChannelId : "");
    distributionTag(a.distributionTagId, stored ? stored->distributionTagId : "");
    tags(a.tagIds, stored ? stored->tagIds : std::vector<std::string>{});
}

std::optional<ActiveAccount> activeAccountWith(soci::session& sql, const std::string& tenantId,
                                               const std::string& gameId, const std::string& loginAccount,
                                               const std::string& exceptId) {
    // exceptId keeps an edited account from being found as its own duplicate. The query takes no
    // lock itself, so a "none found" holds for a following write only while the caller has the
    // intake lock.
    return storage::one(sql,
                        Sql("SELECT id, number, effective_status FROM game_accounts WHERE tenant_id = ").bind(tenantId)
                            .text(" AND game_id = ").bind(gameId).text(" AND login_account = ").bind(loginAccount)
                            .text(" AND id <> ").bind(exceptId)
                            .text(" AND deleted_at IS NULL AND status <> ").bind(std::string(flow::sold))
                            .text(" AND account_status <> ").bind(std::string(standing::voided))
                            .text(" ORDER BY number_seq DESC"),
                        [](const storage::Row& r) {
                            return ActiveAccount{r.text("id"), r.text("number"), r.text("effective_status")};
                        });
}

void refuseDuplicate(const ActiveAccount& active) {
    throw ApiError(codes::accountDuplicate,
                   "该游戏账号已在库，编码 " + active.number + "（" + active.status + "），不能重复录入", "loginAccount");
}

// Setting last_value to itself changes no number (41 stays 41) but still locks the row, which ON
// CONFLICT DO NOTHING would not do for an existing one. A tenant's first intake inserts the row
// with 0.
void lockIntake(soci::session& sql, const std::string& tenantId) {
    // The tenant's row of the number sequence serves as the lock: every create writes it anyway, so holding it
    // from the duplicate check to the commit serialises the intake of one tenant and nothing else.
    storage::exec(sql, Sql("INSERT INTO game_account_numbers (tenant_id, last_value) VALUES (").bind(tenantId)
                           .text(", 0) ON CONFLICT (tenant_id) DO UPDATE SET last_value = game_account_numbers.last_value"));
}

SettledAccount checkAccountBody(soci::session& sql, const std::string& tenantId, const input::Object& in,
                                const AccountCheck& how, const std::vector<std::string>& alsoAllowed) {
    auto body = readAccountBody(in, alsoAllowed);
    const GameAccount* stored = how.stored;
    // A gameId in the body wins, so on a change of game the new game's servers and form are
    // loaded. If the body sends it empty nothing is loaded, and settleAccount asks for a game
    // before it needs the catalogue.
    std::string gameId = body.has("gameId") ? body.values.gameId : (stored ? stored->gameId : "");
    AccountCatalogue catalogue;
    if (!gameId.empty()) {
        catalogue.game = catalog::findGame(sql, gameId);
        if (catalogue.game) {
            catalogue.servers = catalog::serversOf(sql, gameId);
            catalogue.form = catalog::formOf(sql, gameId);
        }
    }
    std::set<std::string> images;
    // Only live attribute screenshots of this very account are collected; a superseded or deleted
    // one can no longer be named in a changed image list.
    if (stored)
        storage::each(sql,
                      Sql("SELECT id FROM game_account_screenshots WHERE tenant_id = ").bind(tenantId)
                          .text(" AND account_id = ").bind(stored->id)
                          .text(" AND purpose = 'attribute' AND superseded_at IS NULL AND deleted_at IS NULL"),
                      [&](const storage::Row& r) { images.insert(r.text("id")); });
    auto settled = settleAccount(body, catalogue, how, images);

    const auto& a = settled.account;
    AccountReferences(sql, tenantId).check(a, stored);
    // For an edit `stored` is not null here, since settleAccount throws without it. An edit that
    // leaves game and login account as they are skips the lock and the query.
    bool newIntake = how.mode == AccountWriteMode::Create || a.gameId != stored->gameId ||
                     a.loginAccount != stored->loginAccount;
    // A sold or voided account does not occupy its login account, so correcting one is allowed
    // even when the same login is in stock again.
    bool inStock = a.status != flow::sold && a.accountStatus != standing::voided;
    if (newIntake && inStock) {
        // The lock must come before the query. The other way round, two concurrent intakes of one
        // login could both find nothing and both be written; with the lock first, the second waits
        // until the first transaction ends.
        lockIntake(sql, tenantId);
        if (auto active = activeAccountWith(sql, tenantId, a.gameId, a.loginAccount, stored ? stored->id : ""))
            refuseDuplicate(*active);
    }
    return settled;
}

}  // namespace wb::inventory
