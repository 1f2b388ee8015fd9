// A request body as the service reads it, end to end through App::handle on a real SQLite database: the size
// limit, the media type, the JWE envelope, the nesting guard, nlohmann's parser and the declared input of the
// route that receives it. Every route that reads a body takes part, walked from the router's own table, so a
// route joins the day it is added. Every answer must be a success or a client error with the service's error
// body: a 5xx, a crash, a leak or a hang is a finding.
//
// An input is one byte of choices, the route as "METHOD /pattern" and a newline, then the body:
//   choices & 7   how the body is sent: 0-1 as the route expects it (JSON, or a JWE this harness makes from the
//                 bytes with the service's key, so encrypted bodies reach the declared input too), 2 as text/plain,
//                 3-4 JSON under other spellings of its media type, 5 without a type, 6 the bytes as a compact JWE,
//                 7 the other way (a JWE for a JSON route, plain JSON for an encrypted one)
//   choices & 8   for a route both workspaces may call: as the platform's administrator instead of tenant A's;
//                 for a public route: signed in instead of anonymous
// The route line may also be a path with its records written out ("POST /saas/platform-accounts/@tenantA@/…",
// tokens below). A line that names no body route picks one by its hash, so mutated lines still land somewhere.
//
// Each identity holds every key of its workspace (the super administrator, tenant A's administrator), so the
// body reaches the handler. Path parameters are records: those of the route matrix's fixtures, made in tenant A,
// and the ids the service answered when an input created something under that path. The service is a copy of
// the process's migrated template, seeded with the test cast; it is made again every so many inputs (so the
// database does not grow without end) and when an input took an identity's session or workspace away; the
// creations that gave ids are then repeated, so the records are there again. In a body, "@/collection@" stands
// for the last id created there (a seed's game account names "@/games@"), "@/pattern:name@" for a fixture's
// record ("@/game-accounts/{id}:id@"), "@tenantA@" for tenant A's id; a route line may name its records so too.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "core/router.h"
#include "support/matrix_fixtures.h"
#include "support/test_service.h"
#include "tools/crypto.h"
#include "tools/jwe.h"
#include "tools/password.h"

namespace {

using json = nlohmann::json;
using wb::test::Call;
using wb::test::TestService;

constexpr std::size_t kRemakeEvery = 20000;
constexpr const char* kTenantAdmin = "tenant_a_admin";
constexpr const char* kPlatformAdmin = "platform_admin";

std::string keyOf(const wb::Route& r) { return r.method + " " + r.pattern; }

bool hasChinese(const std::string& s) {
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE4 && c <= 0xE9) return true;
    }
    return false;
}

std::uint64_t fnv(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A creation that gave an id: repeated after the service is made again.
struct Creation {
    std::string method, path, plaintext, as;
    bool encrypted = false;
};

class World {
public:
    World() {
        if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        remake();
    }

    TestService& s() { return *s_; }

    // The route a line names, and the path to call it on: "METHOD /pattern" is the route with records filled in;
    // "METHOD /path" with the records written out (tokens as in bodies) is called as it is; any other line picks
    // a route by its hash.
    std::pair<const wb::Route*, std::string> pick(std::string_view line) const {
        if (auto it = byKey_.find(std::string(line)); it != byKey_.end()) return {routes_[it->second], fill(*routes_[it->second])};
        if (auto space = line.find(' '); space != std::string_view::npos) {
            auto method = std::string(line.substr(0, space));
            auto path = expand(line.substr(space + 1));
            bool plain = !path.empty() && path.front() == '/' && std::all_of(path.begin(), path.end(), [](char ch) {
                return ch > ' ' && ch < 0x7f && ch != '?' && ch != '#';
            });
            if (plain) {
                auto match = s_->app().router().match(method, path);
                if (match.route && match.route->rules.body != wb::BodyKind::None) return {match.route, path};
            }
        }
        const auto* route = routes_[fnv(line) % routes_.size()];
        return {route, fill(*route)};
    }

    // The route's path with each {name} a record: a fixture's, or the last id created under the path so far.
    std::string fill(const wb::Route& route) const {
        auto fixture = fixtureValues_.find(route.pattern);
        std::string out;
        for (const auto& segment : route.segments) {
            out += "/";
            if (segment.size() > 2 && segment.front() == '{') {
                auto name = segment.substr(1, segment.size() - 2);
                if (fixture != fixtureValues_.end() && fixture->second.count(name)) {
                    out += fixture->second.at(name);
                } else if (auto made = created_.find(out.substr(0, out.size() - 1)); made != created_.end()) {
                    out += made->second;
                } else {
                    out += "0000placeholder";
                }
            } else {
                out += segment;
            }
        }
        return out;
    }

    // The text with each token (see token()) replaced by its record's id, so that seeds name real records (a game,
    // its server, a role); an '@' that starts no known token stays as it is.
    std::string expand(std::string_view body) const {
        std::string out;
        out.reserve(body.size());
        for (std::size_t at = 0; at < body.size();) {
            auto end = body[at] == '@' ? body.find('@', at + 1) : std::string_view::npos;
            if (end != std::string_view::npos && end - at < 80) {
                auto name = std::string(body.substr(at + 1, end - at - 1));
                if (auto value = token(name)) {
                    out += *value;
                    at = end + 1;
                    continue;
                }
            }
            out += body[at++];
        }
        return out;
    }

    // "/collection": the last id created there; "/pattern:name": a fixture's record; "tenantA".
    std::optional<std::string> token(const std::string& name) const {
        if (name == "tenantA") return s_->tenantA;
        if (auto made = created_.find(name); made != created_.end()) return made->second;
        auto colon = name.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        auto fixture = fixtureValues_.find(name.substr(0, colon));
        if (fixture == fixtureValues_.end()) return std::nullopt;
        auto value = fixture->second.find(name.substr(colon + 1));
        if (value == fixture->second.end()) return std::nullopt;
        return value->second;
    }

    wb::test::Answer send(const Creation& c, const std::string& from) {
        Call call;
        call.method = c.method;
        call.path = c.path;
        call.as = c.as;
        call.from = from;
        auto plaintext = expand(c.plaintext);
        call.rawBody = c.encrypted ? jwe(plaintext) : plaintext;
        call.contentType = c.encrypted ? "application/jose" : "application/json";
        return s_->call(call);
    }

    // A JWE of any bytes, as the client makes them: the service's key, a fresh iat and jti.
    std::string jwe(const std::string& plaintext) const {
        auto& keys = s_->app().keys();
        return wb::tools::encryptJwe(plaintext, keys.key(), keys.kid(), wb::tools::nowMillis() / 1000,
                                     wb::tools::randomHex(16));
    }

    // A POST to a collection that answered with an id: later inputs address that record.
    void learn(const Creation& c, const wb::test::Answer& a) {
        if (c.method != "POST" || a.status < 200 || a.status >= 300 || !a.body.is_object()) return;
        auto id = a.body.find("id");
        if (id == a.body.end() || !id->is_string() || id->get<std::string>().empty()) return;
        created_[c.path] = id->get<std::string>();
        creations_[c.path] = c;
    }

    // After an input that changed something: both identities can still work in their own workspace.
    void keepIdentities() {
        if (++sinceMade_ >= kRemakeEvery) {
            remake();
            return;
        }
        if (identitiesWork()) return;
        s_->signIn(kPlatformAdmin, kPlatformAdmin);
        s_->signIn(kTenantAdmin, kTenantAdmin);
        if (!identitiesWork()) remake();
    }

    void counted() {
        if (++sinceMade_ >= kRemakeEvery) remake();
    }

private:
    bool identitiesWork() {
        for (const auto& [as, probe] : probes_) {
            Call c{.method = "GET", .path = probe, .as = as};
            if (s_->call(c).status != 200) return false;
        }
        return true;
    }

    void remake() {
        s_.reset();
        auto config = TestService::quietConfig();
        config.passwordCost = wb::tools::PasswordCost::Minimal;
        s_ = std::make_unique<TestService>(wb::test::Backend::Sqlite, config);
        s_->seedCast();
        sinceMade_ = 0;
        routes_.clear();
        byKey_.clear();
        probes_.clear();
        for (const auto& route : s_->app().router().routes()) {
            if (route.rules.body != wb::BodyKind::None) {
                byKey_[keyOf(route)] = routes_.size();
                routes_.push_back(&route);
            }
            // A page each administrator can read only while signed in to its own workspace.
            bool plain = route.method == "GET" && route.pattern.find('{') == std::string::npos &&
                         !route.rules.permission.isEveryone();
            if (plain && route.rules.access == wb::Access::Tenant && !probes_.count(kTenantAdmin))
                probes_[kTenantAdmin] = route.pattern;
            if (plain && route.rules.access == wb::Access::Platform && !probes_.count(kPlatformAdmin))
                probes_[kPlatformAdmin] = route.pattern;
        }
        fuzz::expect(routes_.size() > 10 && probes_.size() == 2, "the router holds body routes and both workspaces");
        fixtureValues_.clear();
        for (const auto& fixture : wb::test::matrixFixtures()) {
            auto values = fixture.make(*s_, s_->tenantA);
            for (const auto& pattern : fixture.patterns) fixtureValues_[pattern] = values;
        }
        // The records earlier inputs made, made again (in the order they were first made, parents first).
        auto creations = std::move(creations_);
        auto oldIds = std::move(created_);
        created_.clear();
        creations_.clear();
        std::vector<std::pair<std::string, Creation>> order(creations.begin(), creations.end());
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first.size() < b.first.size(); });
        std::map<std::string, std::string> renamed;  // an old id → the id of the record made again
        for (auto& [path, c] : order) {
            std::string again;
            for (std::size_t at = 1; at <= path.size();) {
                auto end = std::min(path.find('/', at), path.size());
                auto segment = path.substr(at, end - at);
                auto it = renamed.find(segment);
                again += "/" + (it == renamed.end() ? segment : it->second);
                at = end + 1;
            }
            c.path = again;
            learn(c, send(c, "10.0.0.1"));
            if (created_.count(again) && oldIds.count(path)) renamed[oldIds[path]] = created_[again];
        }
    }

    std::unique_ptr<TestService> s_;
    std::vector<const wb::Route*> routes_;
    std::map<std::string, std::size_t> byKey_;
    std::map<std::string, std::string> probes_;  // identity → a GET route of its workspace
    std::map<std::string, std::map<std::string, std::string>> fixtureValues_;  // pattern → parameter values
    std::map<std::string, std::string> created_;                                // collection path → last id
    std::map<std::string, Creation> creations_;                                 // collection path → its creation
    std::size_t sinceMade_ = 0;
};

World& world() {
    static World w;
    return w;
}

const char* identityFor(const wb::Route& route, bool other) {
    switch (route.rules.access) {
        case wb::Access::Platform: return kPlatformAdmin;
        case wb::Access::Tenant: return kTenantAdmin;
        case wb::Access::Public:
        case wb::Access::Optional: return other ? kTenantAdmin : "anonymous";
        default: return other ? kPlatformAdmin : kTenantAdmin;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto& w = world();
    auto rest = fuzz::text(data + 1, size - 1);
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    auto body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    auto [picked, path] = w.pick(line);
    const auto& route = *picked;
    const bool encryptedRoute = route.rules.body == wb::BodyKind::Encrypted;
    const int how = data[0] & 7;

    Creation c;
    c.method = route.method;
    c.path = path;
    c.plaintext = std::string(body);
    c.as = identityFor(route, data[0] & 8);
    std::string type;
    bool encrypt = false;
    switch (how) {
        case 2: type = "text/plain"; break;
        case 3: type = "application/json; charset=utf-8"; break;
        case 4: type = "APPLICATION/JSON ; x=1"; break;
        case 5: type = ""; break;
        case 6: type = "application/jose"; break;
        case 7: encrypt = !encryptedRoute; break;
        default: encrypt = encryptedRoute; break;
    }
    // Sign-in and registration count failures per address: each input comes from its own.
    auto from = "10." + std::to_string((size >> 8) & 255) + "." + std::to_string(size & 255) + "." +
                std::to_string(data[0] >> 4);

    wb::test::Answer answer;
    if (how < 2 || how == 7) {
        c.encrypted = encrypt;
        answer = w.send(c, from);
    } else {
        Call call;
        call.method = c.method;
        call.path = c.path;
        call.as = c.as;
        call.from = from;
        call.rawBody = w.expand(c.plaintext);
        call.contentType = type;
        answer = w.s().call(call);
    }

    fuzz::expect(answer.status != 500, "no body makes the service fail");
    fuzz::expect(answer.status < 500, "only client errors");
    if (answer.status >= 400) {
        fuzz::expect(answer.body.is_object() && answer.body.contains("code") && answer.body.contains("requestId"),
                     "an error answer has code and requestId");
        fuzz::expect(hasChinese(answer.body.value("message", "")), "the error message is Chinese");
        w.counted();
    } else {
        if (how < 2 || how == 7) w.learn(c, answer);
        w.keepIdentities();
    }
    return 0;
}
