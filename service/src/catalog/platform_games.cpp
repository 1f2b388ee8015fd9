/*
 * Keeps two platform catalogues, told apart by channel code, in step with what a login machine
 * reports. The daily job queues a work item and wakes the hub; syncWork says what the machine is
 * given on claim and what happens to its answer. A good answer goes through applySync, which
 * upserts each game and then records the sync state, while failed, exhausted and expired work ends
 * in recordSyncFailure. The functions that write take a session from the caller, so a sync's rows
 * and its state belong to one transaction.
 */
#include "catalog/platform_games.h"

#include <soci/soci.h>

#include <set>

#include "catalog/image_store.h"
#include "catalog/images.h"
#include "core/change.h"
#include "core/errors.h"
#include "core/input.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/crypto.h"

namespace wb::catalog {

using json = nlohmann::json;
using storage::Sql;

namespace {


Sql selectPlatformGames() { return Sql("SELECT * FROM platform_games"); }

// Both channels share the table and may use the same platform id, so a game is identified by the
// pair.
std::optional<PlatformGame> findByPlatformId(soci::session& sql, const std::string& channel, const std::string& platformId) {
    return storage::one(sql, selectPlatformGames().text(" WHERE channel_code = ").bind(channel)
                                 .text(" AND platform_game_id = ").bind(platformId), platformGameFromRow);
}

// The icon as the machine sent it: a data URL is checked like any icon and kept here; an address of the platform
// is kept as it is; anything else is dropped.
struct IconIn {
    // At most one of the two is filled; both empty means there was no usable icon.
    std::optional<AcceptedImage> image;
    std::string address;
};
IconIn readIcon(const std::string& text) {
    if (text.rfind("data:", 0) == 0) {
        auto accepted = acceptDataUrl(text, iconRule());
        if (auto* image = std::get_if<AcceptedImage>(&accepted)) return {std::move(*image), {}};
        // The refusal message is dropped on purpose of the return type: one bad picture costs that
        // game its icon, not the whole sync.
        return {};
    }
    if (text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0) return {std::nullopt, text};
    return {};
}

struct ListedGame {
    std::string platformGameId;
    std::string name;
    std::string icon;
    bool opened = false;
    std::optional<bool> batchImport;
    std::string templateUrl;
    std::string templateUpdatedAt;
};

ListedGame readListedGame(input::Value v) {
    auto o = v.object("游戏");
    ListedGame g;
    g.platformGameId = o.text("platformGameId", {.label = "平台游戏 ID", .minChars = 1, .maxChars = 64});
    g.name = o.text("name", {.label = "游戏名称", .minChars = 1, .maxChars = 100});
    // An icon at the 2 MiB limit takes 2796204 base64 characters, so this bound leaves room for it
    // and the data URL header.
    g.icon = o.optionalText("iconUrl", {.label = "图标", .maxChars = 3'000'000, .allowEmpty = true}).value_or("");
    g.opened = o.boolean("opened", false, "商家开通");
    // Stays empty when the machine did not say, and is stored as NULL so that unknown and no
    // remain different.
    g.batchImport = o.optional("batchImport", [](input::Value b) { return b.boolean("批量导入"); });
    g.templateUrl = o.optionalText("templateUrl", {.label = "导入模板", .maxChars = 2000, .allowEmpty = true}).value_or("");
    g.templateUpdatedAt =
        o.optionalText("templateUpdatedAt", {.label = "模板日期", .maxChars = 64, .allowEmpty = true}).value_or("");
    return g;
}

void upsert(soci::session& sql, const std::string& channel, const ListedGame& g, std::int64_t now) {
    auto stored = findByPlatformId(sql, channel, g.platformGameId);
    auto icon = readIcon(g.icon);
    // Starts from the image already kept, which therefore survives an answer that brings no usable
    // icon.
    std::string imageId = stored ? stored->iconImageId : "";
    // New bytes replace the kept image, whose row is removed so that it is not left without an
    // owner.
    if (icon.image) {
        if (!imageId.empty()) removeImage(sql, imageId);
        imageId = putImage(sql, *icon.image, now);
    } else if (!icon.address.empty() && !imageId.empty()) {
        removeImage(sql, imageId);
        imageId.clear();
    }
    // These columns are written for new and known games alike. Status, the linked game, the linked
    // panzhi_game_id and the error are left out, and that is what preserves them through a sync.
    storage::Columns columns{{"name", g.name},
                             {"icon_url", icon.address},
                             {"icon_image_id", imageId},
                             {"opened", static_cast<std::int64_t>(g.opened)},
                             {"batch_import", g.batchImport ? storage::Value(static_cast<std::int64_t>(*g.batchImport))
                                                            : storage::Value(storage::Null{})},
                             {"template_url", g.templateUrl},
                             {"template_updated_at", g.templateUpdatedAt},
                             {"seen_at", now},
                             {"updated_at", now}};
    if (stored) {
        storage::update(sql, "platform_games", columns, Sql("id = ").bind(stored->id));
        return;
    }
    // Identity and creation time are added for a new row only; the update above must not change
    // them.
    columns.insert(columns.begin(), {{"id", tools::newId()}, {"channel_code", channel}, {"platform_game_id", g.platformGameId}});
    columns.push_back({"created_at", now});
    storage::insert(sql, "platform_games", columns);
}

void saveSyncState(soci::session& sql, const std::string& channel, std::int64_t now, std::int64_t count,
                   std::int64_t opened, const std::string& error, const std::string& warning, bool keepCounts) {
    bool known = storage::exists(sql, Sql("SELECT 1 FROM platform_game_syncs WHERE channel_code = ").bind(channel));
    storage::Columns columns{{"checked_at", now}, {"error", error}, {"warning", warning}};
    // A failure passes keepCounts so that the numbers of the last good sync remain. A channel
    // without a row yet gets the counts anyway, so a first sync that fails is stored with 0 and 0.
    if (!keepCounts || !known) {
        columns.push_back({"game_count", count});
        columns.push_back({"opened_count", opened});
    }
    if (known) {
        storage::update(sql, "platform_game_syncs", columns, Sql("channel_code = ").bind(channel));
    } else {
        columns.insert(columns.begin(), {"channel_code", channel});
        storage::insert(sql, "platform_game_syncs", columns);
    }
}

}  // namespace

PlatformGame platformGameFromRow(const storage::Row& r) {
    PlatformGame g;
    g.id = r.text("id");
    g.channelCode = r.text("channel_code");
    g.platformGameId = r.text("platform_game_id");
    g.name = r.text("name");
    g.iconUrl = r.text("icon_url");
    g.iconImageId = r.text("icon_image_id");
    g.opened = r.flag("opened");
    // A NULL leaves the optional empty instead of turning into false.
    if (!r.isNull("batch_import")) g.batchImport = r.flag("batch_import");
    g.templateUrl = r.text("template_url");
    g.templateUpdatedAt = r.text("template_updated_at");
    g.panzhiGameId = r.text("panzhi_game_id");
    g.status = r.text("status");
    g.gameId = r.text("game_id");
    g.error = r.text("error");
    return g;
}

// Looks only among kPangxie rows, so the id of a kPanzhi row finds nothing although it is in the
// same table.
std::optional<PlatformGame> findPlatformGame(soci::session& sql, const std::string& id) {
    return storage::one(sql, selectPlatformGames().text(" WHERE id = ").bind(id).text(" AND channel_code = ").bind(kPangxie),
                        platformGameFromRow);
}

// The main list is read in full before its first row is written, but the second list is written
// while it is being read. A malformed entry there throws after rows have changed, so the caller's
// transaction has to undo them.
void applySync(soci::session& sql, const json& result, std::int64_t now) {
    input::Object in(result, "result");
    // Duplicates in one answer would make the count lie; the first listing of an id wins.
    std::set<std::string> seen;
    std::vector<ListedGame> games;
    in.list("games", {.label = "游戏目录", .max = 20'000}, [&](input::Value v) {
        auto g = readListedGame(v);
        // insert reports false for an id already seen: the ids 7, 7, 9 leave two games and a count
        // of 2.
        if (seen.insert(g.platformGameId).second) games.push_back(std::move(g));
    });
    std::int64_t opened = 0;
    for (const auto& g : games) {
        upsert(sql, kPangxie, g, now);
        if (g.opened) ++opened;
    }
    auto warning = in.optionalText("warning", {.label = "提示", .maxChars = 500, .allowEmpty = true}).value_or("");
    // The empty error clears the one a previous failed sync may have left.
    saveSyncState(sql, kPangxie, now, static_cast<std::int64_t>(games.size()), opened, "", warning, false);

    // Without this member the second catalogue and its sync state stay untouched, whereas an empty
    // list records a sync with a count of 0.
    if (in.has("panzhiGames")) {
        std::set<std::string> panzhiSeen;
        std::int64_t n = 0;
        in.list("panzhiGames", {.label = "盼之游戏目录", .max = 20'000}, [&](input::Value v) {
            auto o = v.object("盼之游戏");
            // Only id and name are read, so the remaining members keep their defaults and the
            // opened count below is 0.
            ListedGame g;
            g.platformGameId = o.text("id", {.label = "盼之游戏 ID", .minChars = 1, .maxChars = 64});
            g.name = o.text("name", {.label = "盼之游戏名称", .minChars = 1, .maxChars = 100});
            if (!panzhiSeen.insert(g.platformGameId).second) return;
            upsert(sql, kPanzhi, g, now);
            ++n;
        });
        saveSyncState(sql, kPanzhi, now, n, 0, "", "", false);
    }
}

// Only the kPangxie state carries the failure. The time of the check moves on, the warning is
// cleared, and an empty error gets a general text so that the state still shows as failed.
void recordSyncFailure(soci::session& sql, const std::string& error, std::int64_t now) {
    saveSyncState(sql, kPangxie, now, 0, 0, error.empty() ? "同步失败" : error, "", true);
}

agents::WorkKind syncWork() {
    agents::WorkKind k;
    k.name = kSyncPlatformGames;
    k.label = "同步螃蟹游戏目录";
    // Reading a whole catalogue through the platform's pages takes a while; progress reports extend it.
    k.lease = std::chrono::minutes(10);
    k.announced = true;
    // Every claim is accepted, and the payload is replaced by the two channels the machine is to
    // read.
    k.onClaim = [](Change&, const agents::WorkItem&, const agents::Agent&, json& payload) {
        payload = {{"channelCode", kPangxie}, {"channelName", "螃蟹"}, {"alsoChannelCode", kPanzhi}};
        return agents::ClaimDecision{true, {}};
    };
    k.onResult = [](Change& c, const agents::WorkItem&, const agents::Agent&, const agents::Outcome& outcome) {
        c.target(kPangxie, "螃蟹游戏目录");
        // A failed outcome is recorded and the handler returns normally, so the failure is stored
        // like any other result.
        if (!outcome.ok) {
            recordSyncFailure(c.sql, outcome.error, c.now);
            return;
        }
        applySync(c.sql, outcome.result, c.now);
    };
    // Only these two reasons are recorded as failures; a drop for another reason leaves the last
    // state as it is.
    k.onDrop = [](soci::session& sql, const agents::WorkItem&, agents::DropReason reason, std::int64_t now) {
        if (reason == agents::DropReason::Exhausted) recordSyncFailure(sql, "平台登录机多次未完成同步", now);
        if (reason == agents::DropReason::Expired) recordSyncFailure(sql, "同步等待平台登录机超时", now);
    };
    return k;
}

// The run callback holds its own shared_ptr, so the hub lives as long as the job does.
PeriodicJob dailySyncJob(std::shared_ptr<agents::Hub> hub) {
    return {.name = "platform-games-daily-sync",
            .interval = [](soci::session&) { return std::chrono::milliseconds(24LL * 3'600'000); },
            .run = [hub](storage::Storage& storage, std::int64_t now) {
                storage.write([&](soci::session& sql) {
                    // The item expires after 24 hours, the same span as the interval, so an
                    // unclaimed sync does not wait much beyond the next run.
                    agents::enqueue(sql,
                                    {.tenantId = "", .kind = kSyncPlatformGames, .subjectId = kPangxie,
                                     .expiresAt = now + 24LL * 3'600'000, .createdBy = "", .single = true},
                                    now);
                });
                // Called after the write has returned, so a machine that wakes up can find the
                // queued item.
                hub->notify("");
            }};
}

}  // namespace wb::catalog
