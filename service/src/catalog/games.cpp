/*
 * Holds the rules for games that need no storage. One table lists the fixed account fields, and
 * effectiveField combines a field's defaults there with a game's own settings. settleAccountTypes
 * turns the editor's rows into the full new list, or throws before returning anything, so a caller
 * never gets a half-checked list.
 */
#include "catalog/games.h"

#include <set>

#include "catalog/codes.h"
#include "core/errors.h"
#include "core/input.h"

namespace wb::catalog {

const std::vector<FixedField>& fixedFields() {
    // The flags after the label are requiredByDefault, hiddenByDefault and mayBeRequired. The list
    // is built once and never changed, so pointers from findFixedField stay valid.
    static const std::vector<FixedField> fields = {
        {"uid", "UID"},
        {"password", "游戏密码", true},
        {"realNameStatus", "实名状态", true},
        {"boundPhone", "绑定手机"},
        {"sellerPhone", "卖家手机"},
        {"costPrice", "回收价"},
        {"sellingPrice", "报价"},
        {"negotiable", "接受议价", false, false, false},
        {"recoveryEmployeeId", "回收客服"},
        {"recoveryChannelId", "收号渠道"},
        {"recoveryPaidAt", "收号付款时间"},
        {"rebindAt", "换绑时间", false, true, false},
        {"distributionTagId", "分发标签"},
        {"tagIds", "账号标签"},
        {"productTitle", "商品标题"},
        {"productDescription", "商品描述"},
        {"notes", "账号备注"},
    };
    return fields;
}

const FixedField* findFixedField(std::string_view key) {
    for (const auto& f : fixedFields())
        if (f.key == key) return &f;
    return nullptr;
}

FieldRule effectiveField(const FieldSettings& settings, std::string_view key) {
    const auto* field = findFixedField(key);
    if (!field) return {};
    auto it = settings.find(std::string(key));
    const FieldSetting* s = it == settings.end() ? nullptr : &it->second;
    // mayBeRequired comes first, so negotiable stays optional even if a stored setting says
    // required.
    bool required = field->mayBeRequired && (s && s->required ? *s->required : field->requiredByDefault);
    // A required field is shown whatever its visible setting: password with only visible=false
    // still gives {true, true}. With no settings, rebindAt gives {false, false}.
    bool shown = required || (s && s->visible ? *s->visible : !field->hiddenByDefault);
    return {required, shown};
}

std::vector<AccountType> settleAccountTypes(const std::vector<AccountTypeRow>& rows, const std::vector<AccountType>& stored,
                                            const std::function<bool(const AccountType&)>& used) {
    auto at = [](std::size_t i, const char* member) { return input::member(input::element("accountTypes", i), member); };
    std::set<std::string> names, codes;
    // All typed codes are collected before any is generated, so a code made for the first row
    // cannot take one typed in a later row. Empty codes are not compared.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!names.insert(rows[i].name).second) throw ApiError(codes::invalid, "账号类型名称不能重复", at(i, "name"));
        if (!rows[i].code.empty() && !codes.insert(rows[i].code).second)
            throw ApiError(codes::invalid, "账号类型编码不能重复", at(i, "code"));
    }
    auto storedByCode = [&](const std::string& code) -> const AccountType* {
        for (const auto& t : stored)
            if (t.code == code) return &t;
        return nullptr;
    };
    std::vector<AccountType> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        AccountType t;
        t.name = row.name;
        t.enabled = row.enabled;
        t.sortOrder = static_cast<std::int64_t>(i);
        // If QQDL is already in the rows, a row named QQ登录 without a code gets QQDL2.
        t.code = row.code.empty()
                     ? uniqueCode(row.name, kAccountTypeCodeMax, "TYPE", [&](const std::string& c) { return codes.count(c) > 0; })
                     : row.code;
        codes.insert(t.code);
        // A map that is present but empty still replaces the stored flags; only an absent one
        // keeps them.
        if (row.platforms) t.platforms = *row.platforms;
        else if (const auto* before = storedByCode(t.code)) t.platforms = before->platforms;
        out.push_back(std::move(t));
    }
    // Types are matched by code alone, so renaming one under the same code is allowed, and `used`
    // is asked only about types that have dropped out.
    for (const auto& before : stored) {
        bool kept = false;
        for (const auto& t : out) kept = kept || t.code == before.code;
        if (kept || !used(before)) continue;
        // A used type whose name is still listed under another code had its code edited.
        for (const auto& t : out)
            if (t.name == before.name)
                throw ApiError(codes::inUse, "账号类型「" + before.name + "」已有账号使用，编码不能修改");
        throw ApiError(codes::inUse, "已有账号使用的类型不能删除，可停用");
    }
    return out;
}

}  // namespace wb::catalog
