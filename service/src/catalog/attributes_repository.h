// Storage of attribute schemas. Every function takes the game, so a row of another game is simply not found.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/attributes.h"

namespace soci {
class session;
}
namespace wb {
class Change;
}

namespace wb::catalog {

// The game's groups, definitions and options that are not deleted, each by sortOrder then id; disabled rows
// included, since accounts that hold their values still show them.
AttributeForm formOf(soci::session& sql, const std::string& gameId);

std::optional<AttributeGroup> findGroup(soci::session& sql, const std::string& gameId, const std::string& id);
std::optional<AttributeDefinition> findDefinition(soci::session& sql, const std::string& gameId, const std::string& id);
std::optional<AttributeOption> findOption(soci::session& sql, const std::string& gameId, const std::string& id);
std::vector<std::string> definitionsOfGroup(soci::session& sql, const std::string& gameId, const std::string& groupId);
bool definitionHasOptions(soci::session& sql, const std::string& definitionId);
// Case is ignored; exceptId is the row being changed.
bool definitionCodeTaken(soci::session& sql, const std::string& gameId, const std::string& code,
                         const std::string& exceptId = {});
bool optionCodeTaken(soci::session& sql, const std::string& attributeId, const std::string& code,
                     const std::string& exceptId = {});

void insertGroup(Change& c, const AttributeGroup& g);
void saveGroup(Change& c, const AttributeGroup& g);
// The group with its definitions and their options.
void deleteGroup(Change& c, const std::string& gameId, const std::string& id);

void insertDefinition(Change& c, const AttributeDefinition& d);
void saveDefinition(Change& c, const AttributeDefinition& d);
// The definition with its options.
void deleteDefinition(Change& c, const std::string& gameId, const std::string& id);

void insertOption(Change& c, const AttributeOption& o);
void saveOption(Change& c, const AttributeOption& o);

}  // namespace wb::catalog
