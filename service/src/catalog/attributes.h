// The attribute schema of a game: groups, definitions and the options of the choice kinds, with the rules a
// row must keep before it is stored. Account values are keyed by definition id and, for the choice kinds, hold
// option ids, so codes are for people and integrations, never for the stored values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::catalog {

// A control kind, the value kind it stores, and whether the designer still offers it for new fields.
struct ControlKind {
    std::string_view control;
    std::string_view label;
    std::string_view value;
    bool offered = true;
};
const std::vector<ControlKind>& controlKinds();
const ControlKind* findControlKind(std::string_view control);
// option and option_list values are option ids; only these kinds have options.
bool carriesOptions(std::string_view valueType);

struct AttributeRules {
    std::optional<std::int64_t> minLength;
    std::optional<std::int64_t> maxLength;
    std::optional<std::string> min;  // decimal text
    std::optional<std::string> max;
    bool integer = false;
};

struct AttributeGroup {
    std::string id;
    std::string gameId;
    std::string name;
    std::int64_t sortOrder = 0;
    bool enabled = true;
};

struct AttributeDefinition {
    std::string id;
    std::string gameId;
    std::string groupId;  // "" = ungrouped
    std::string code;
    std::string label;
    std::string controlType;
    std::string valueType;
    std::string unit;
    std::string helpText;
    AttributeRules rules;
    std::int64_t sortOrder = 0;
    bool enabled = true;
    bool requiredOnIntake = false;
    bool requiredOnListing = false;
    bool isPublic = false;
    bool filterable = false;
};

struct AttributeOption {
    std::string id;
    std::string gameId;
    std::string attributeId;
    std::string code;
    std::string label;
    std::string category;
    bool enabled = true;
    std::int64_t sortOrder = 0;
};

struct AttributeForm {
    std::vector<AttributeGroup> groups;
    std::vector<AttributeDefinition> definitions;
    std::vector<AttributeOption> options;
};

inline constexpr std::int64_t kSortOrderMax = 1000000000;

// A rule a row breaks: the request field at fault and the message.
struct Problem {
    std::string field;
    std::string message;
};

// What a definition is checked against besides itself.
struct DefinitionContext {
    const AttributeDefinition* stored = nullptr;  // the saved row, when the call changes one
    bool groupExists = true;                      // groupId names a group of the game (or is empty)
    bool hasOptions = false;                      // the saved row has options
    bool usedByAccounts = false;                  // some account holds a value for the saved row
};
std::optional<Problem> definitionProblem(const AttributeDefinition& d, const DefinitionContext& context);

// owner: the definition the option belongs to (already known to be of the same game).
std::optional<Problem> optionProblem(const AttributeOption& o, const AttributeDefinition& owner,
                                     const AttributeOption* stored);

}  // namespace wb::catalog
