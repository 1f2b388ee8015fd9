/*
 * Decides whether an attribute definition or option may be stored, without touching the database
 * itself. A fixed table ties each control to the value type it stores, and the two checks compare
 * a row with that table, its own fields, its saved version and facts the caller has looked up.
 * Rules run in order and the first one broken is returned with its request field, so a row with
 * several faults reports one at a time; nullopt means none was broken.
 */
#include "catalog/attributes.h"

#include "catalog/codes.h"

namespace wb::catalog {

const std::vector<ControlKind>& controlKinds() {
    // Built on first use and kept until the program ends, so the pointers findControlKind returns
    // into it stay valid. A trailing false withdraws a kind from new fields while saved ones keep
    // it.
    static const std::vector<ControlKind> kinds = {
        {"text", "文本", "string"},
        {"textarea", "长文本", "string"},
        {"number", "数字", "number"},
        {"datetime", "日期时间", "datetime"},
        {"image", "图片", "image"},
        {"select", "单选下拉", "option"},
        {"multi_select", "多选下拉", "option_list"},
        {"radio", "单选按钮", "option"},
        {"switch", "开关", "boolean"},
        {"checkbox", "复选框", "boolean", false},
        {"checkbox_group", "多选框组", "option_list", false},
    };
    return kinds;
}

const ControlKind* findControlKind(std::string_view control) {
    for (const auto& k : controlKinds())
        if (k.control == control) return &k;
    return nullptr;
}

bool carriesOptions(std::string_view valueType) { return valueType == "option" || valueType == "option_list"; }

namespace {

// One value shape can be read as the other: an option id and a list of option ids.
bool compatibleValues(std::string_view a, std::string_view b) { return a == b || (carriesOptions(a) && carriesOptions(b)); }

// std::stod throws on text that does not start with a number, so bounds must be decimal text
// before they get here; readRules takes them through decimal().
double number(const std::string& decimal) { return std::stod(decimal); }

}  // namespace

std::optional<Problem> definitionProblem(const AttributeDefinition& d, const DefinitionContext& context) {
    const auto& label = d.label;
    const auto* kind = findControlKind(d.controlType);
    if (!kind) return Problem{"controlType", label + "：组件类型无效"};
    const auto* stored = context.stored;
    // A withdrawn kind passes only if the saved row already uses it: a stored checkbox can be
    // saved again, but a switch cannot become one.
    if (!kind->offered && (!stored || stored->controlType != d.controlType))
        return Problem{"controlType", label + "：该组件类型仅保留给已有字段"};
    if (d.valueType != kind->value) return Problem{"valueType", label + "：取值类型与组件类型不一致"};
    if (context.hasOptions && !carriesOptions(d.valueType))
        return Problem{"controlType", label + "：含有选项，不能改为非选项类型；请新增字段"};
    const auto& r = d.rules;
    if ((r.minLength || r.maxLength) && d.valueType != "string")
        return Problem{"rules", label + "：只有文本类字段可以设置长度规则"};
    if ((r.min || r.max || r.integer) && d.valueType != "number")
        return Problem{"rules", label + "：只有数字字段可以设置数值规则"};
    if ((r.minLength && r.maxLength && *r.minLength > *r.maxLength) || (r.min && r.max && number(*r.min) > number(*r.max)))
        return Problem{"rules", label + "：最小值不能大于最大值"};
    if (!isAttributeCode(d.code)) return Problem{"code", label + "：字段标识须为 1–64 位字母、数字、下划线或连字符"};
    if (!context.groupExists) return Problem{"groupId", label + "：归属分组不存在"};
    if (d.isPublic && d.valueType == "image") return Problem{"isPublic", label + "：图片字段不能对外展示"};
    // Images are added to an account once it exists, so none can be there when it is entered.
    if (d.requiredOnIntake && d.valueType == "image")
        return Problem{"requiredOnIntake", label + "：图片在账号保存后上传，不能设为入库必填"};
    if (d.filterable && (d.valueType == "image" || d.valueType == "datetime"))
        return Problem{"filterable", label + "：图片和日期时间字段不能作为库存列表筛选"};
    if (stored) {
        if (stored->code != d.code) return Problem{"code", label + "：字段标识保存后不能修改"};
        // select to multi_select passes, since both hold option ids; number to text is refused,
        // but only once an account holds a value.
        if (context.usedByAccounts && !compatibleValues(stored->valueType, d.valueType))
            return Problem{"controlType", label + "：已有账号使用的字段不能改为其他取值类型"};
    }
    return std::nullopt;
}

std::optional<Problem> optionProblem(const AttributeOption& o, const AttributeDefinition& owner,
                                     const AttributeOption* stored) {
    const auto& label = owner.label;
    if (!carriesOptions(owner.valueType)) return Problem{"attributeId", label + "：该组件类型没有选项"};
    if (o.label.empty()) return Problem{"label", label + "：请填写选项名称"};
    if (!isAttributeCode(o.code)) return Problem{"code", label + "：选项标识格式无效"};
    // A new option has no saved row, so its owner and code become fixed from the first save on.
    if (stored) {
        if (stored->attributeId != o.attributeId) return Problem{"attributeId", label + "：选项不能移到其他字段"};
        if (stored->code != o.code) return Problem{"code", label + "：选项标识保存后不能修改"};
    }
    return std::nullopt;
}

}  // namespace wb::catalog
