// GET /game-accounts/export: every account the list's filters select, as a workbook with one worksheet per
// game. Each sheet: a frozen summary row "汇总 · {n} 条" with the sums of the chosen amount columns, a title band
// "账号库存 · {game}", the caption "库存明细", then the header row (库存编号 and the chosen columns, game
// attributes one column each) and the accounts.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace wb {
class RequestContext;
struct Reply;
}  // namespace wb

namespace wb::inventory {

// The export's field keys in column order, with their headers and (for amounts) the label of their sum.
struct ExportField {
    const char* key;
    const char* label;
    const char* sumLabel;  // "" for columns that are not summed
    bool preselected;
};
const std::vector<ExportField>& exportFields();

// One cell: empty, text, an amount in cents, a number, or a moment (UTC milliseconds, shown in business time).
struct Cents {
    std::int64_t value;
};
struct Moment {
    std::int64_t millis;
};
using Cell = std::variant<std::monostate, std::string, Cents, double, Moment>;

struct SheetColumn {
    std::string label;
    std::string sumLabel;  // amount columns only
    double width = 14;
};
struct Sheet {
    std::string game;
    std::vector<SheetColumn> columns;  // the first is 库存编号
    std::vector<std::vector<Cell>> rows;
};

// The .xlsx bytes of the sheets (a workbook with one empty sheet when there are none).
std::string workbookBytes(const std::vector<Sheet>& sheets);

// Worksheet names: at most 31 characters, none of []:*?/\, distinct (a repeat gets " (2)", …).
std::vector<std::string> sheetNames(const std::vector<std::string>& games);

// More than this many accounts are refused: the answer is one JSON body, built in memory.
inline constexpr std::int64_t kExportMaxRows = 100000;

Reply exportAccounts(RequestContext& ctx);

}  // namespace wb::inventory
