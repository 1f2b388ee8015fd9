// Codes of catalogue records: upper-case letters and digits, generated from a name when the operator leaves the
// code empty. Chinese characters give the initial of their pinyin (the most common reading, from the table made
// out of the client's pinyin library), Latin letters are kept upper-cased, digits kept, everything else dropped:
// 三角洲行动 → SJZXD, QQ登录 → QQDL.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wb::catalog {

// The initial letter of a character's pinyin, or 0 when the table knows no reading for it.
char pinyinInitial(char32_t codePoint);

// The code a name stands for, before any uniqueness: at most maxChars characters; "" when nothing in the name
// gives a letter or digit.
std::string codeFromName(std::string_view name, std::size_t maxChars);

// A code for the name that `taken` does not report: the name's code, else it with 2, 3, … appended (cut so the
// whole stays within maxChars). A name giving no code starts from fallback ("GAME", "TYPE", "SERVER").
std::string uniqueCode(std::string_view name, std::size_t maxChars, std::string_view fallback,
                       const std::function<bool(const std::string&)>& taken);

// Upper-case ASCII letters and digits only, 1 to maxChars of them.
bool isCatalogueCode(std::string_view code, std::size_t maxChars);

// Attribute and option codes: 1–64 letters, digits, "_" or "-", the first a letter or digit.
bool isAttributeCode(std::string_view code);

// ASCII lower case, for comparing attribute codes ignoring case.
std::string foldedCode(std::string_view code);

}  // namespace wb::catalog
