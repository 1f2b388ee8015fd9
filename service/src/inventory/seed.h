// Made-up inventory for benchmarks, browser tests and demonstrations: plausible game accounts over the games of
// the catalogue, written in bulk (storage::Inserter, one transaction per batch, every batch on one connection
// with storage::BulkLoad's settings) straight into the inventory's tables, with numbers from the tenant's
// sequence. The same seed gives the same accounts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soci {
class session;
}
namespace wb::storage {
class Storage;
}

namespace wb::inventory {

// The catalogue as the generator uses it.
struct SeedGame {
    struct Attribute {
        std::string id;
        std::string valueType;  // string, number, boolean, option, option_list (others are left empty)
        std::vector<std::string> optionIds;
        double min = 1, max = 100;
        bool integer = true;
    };
    std::string id;
    std::vector<std::string> accountTypes;  // codes
    std::vector<std::string> serverIds;     // selectable servers (and regions without servers)
    std::vector<Attribute> attributes;
};
// The enabled games of the catalogue with their enabled types, servers and attributes.
std::vector<SeedGame> seedGames(soci::session& sql);

struct SeedOptions {
    std::string tenantId;
    std::string createdBy;  // login id stamped as creator
    std::int64_t count = 1000;
    std::uint64_t seed = 1;
    std::int64_t newestAt = 0;  // accounts are created within `days` before this moment (0: now)
    int days = 720;
    std::size_t batchRows = 20000;  // accounts per transaction
    // Keep the catalogue's index of what accounts refer to (a bulk insert of several rows per account: leave it
    // off for millions of rows in a benchmark database nobody edits the catalogue of).
    bool reportReferences = true;
    // Ids the accounts point to (employees, dictionary items); made-up ids when empty.
    std::vector<std::string> employeeIds, recoveryChannelIds, distributionTagIds, tagIds;
    // Called after every batch with the number written so far.
    std::function<void(std::int64_t)> progress;
};
// Writes the accounts and returns how many. Throws std::invalid_argument when there is no game to use.
std::int64_t seedAccounts(storage::Storage& storage, const std::vector<SeedGame>& games, const SeedOptions& options);

}  // namespace wb::inventory
