/*
 * Turns the accounts selected by the list's filters into an .xlsx workbook and returns it as
 * base64 text inside a JSON reply. exportAccounts does its database work in one storage read and
 * builds plain Sheet values from it; workbookBytes then drives Workbook, which writes a temporary
 * file and reads it back. Cells are tied to columns by position alone: the columns and each row's
 * cells come from separate passes over exportFields(), which must add the same number of entries
 * in the same order. Cost and login masking is settled while fields and cells are built, so
 * Workbook knows nothing of viewers.
 */
#include "inventory/account_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "catalog/attributes_repository.h"
#include "catalog/images.h"
#include "core/context.h"
#include "core/input.h"
#include "inventory/account_list.h"
#include "inventory/account_wire.h"
#include "inventory/accounts_repository.h"
#include "organization/dictionary.h"
#include "organization/employees.h"
#include "storage/storage.h"
#include "tools/business_time.h"
#include "tools/crypto.h"
#include "tools/encoding.h"

namespace wb::inventory {

namespace {

constexpr const char* kMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::size_t kChunk = 500;

// Shifts UTC milliseconds to business time before splitting them into date and clock fields,
// because a spreadsheet date carries no time zone of its own.
lxw_datetime businessTime(std::int64_t millis) {
    auto local = millis + tools::kBusinessOffsetMillis;
    // Division that rounds down also before 1970. C++ truncates toward zero, so local = -1 would
    // land on day 0 with a negative rest; this form gives day -1 and a rest of one day less a
    // millisecond.
    auto days = local >= 0 ? local / tools::kDayMillis : (local - tools::kDayMillis + 1) / tools::kDayMillis;
    auto date = tools::civilFromDays(days);
    auto rest = local - days * tools::kDayMillis;
    lxw_datetime t{};
    t.year = date.year;
    t.month = date.month;
    t.day = date.day;
    // The rest is never negative here. For example 3,725,500 ms gives hour 1, minute 62 % 60 = 2
    // and second 5.5.
    t.hour = static_cast<int>(rest / 3'600'000);
    t.min = static_cast<int>(rest / 60'000 % 60);
    t.sec = static_cast<double>(rest % 60'000) / 1000.0;
    return t;
}

// Characters counted as Unicode code points; cut at a code point boundary.
std::string firstChars(const std::string& text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how long a UTF-8 sequence is, so "号" (lead byte 0xE5) advances by 3
        // and counts once. A sequence cut off at the end can push i past the text, hence the
        // std::min below.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return text.substr(0, std::min(i, text.size()));
}

// Owns the libxlsxwriter workbook and the file it is written to.
class Workbook {
public:
    Workbook() {
        // The random part keeps exports that run at the same time from writing to the same file.
        path_ = std::filesystem::temp_directory_path() / ("workbench-export-" + tools::randomHex(12) + ".xlsx");
        book_ = workbook_new(path_.c_str());
        if (!book_) throw std::runtime_error("cannot start the workbook");
        // Formats belong to the workbook and are freed with it. They are made once here and shared
        // by all sheets.
        summary_ = workbook_add_format(book_);
        format_set_bold(summary_);
        title_ = workbook_add_format(book_);
        format_set_bold(title_);
        format_set_font_size(title_, 14);
        format_set_bg_color(title_, 0xE8F0FF);
        format_set_align(title_, LXW_ALIGN_VERTICAL_CENTER);
        caption_ = workbook_add_format(book_);
        format_set_font_color(caption_, 0x5B6475);
        header_ = workbook_add_format(book_);
        format_set_bold(header_);
        format_set_bg_color(header_, 0xF4F6FA);
        format_set_bottom(header_, LXW_BORDER_THIN);
        amount_ = workbook_add_format(book_);
        format_set_num_format(amount_, "0.00");
        time_ = workbook_add_format(book_);
        format_set_num_format(time_, "yyyy-mm-dd hh:mm");
    }
    // book_ is still set only if close() was not reached, for instance because add() threw.
    // Closing is then what frees the workbook; it may also write the file, so the removal comes
    // after it. The error_code overload keeps the destructor from throwing.
    ~Workbook() {
        if (book_) workbook_close(book_);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    // A copy would close the same workbook twice and remove a file the other object still needs.
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Each row must hold at least as many cells as there are columns, because the sums index
    // row[c] for a column without checking.
    void add(const Sheet& sheet, const std::string& name) {
        auto* ws = workbook_add_worksheet(book_, name.c_str());
        if (!ws) throw std::runtime_error("cannot add the worksheet");
        // Index of the last column. The max with 1 keeps the unsigned subtraction from wrapping
        // when there are no columns.
        auto last = static_cast<lxw_col_t>(std::max<std::size_t>(sheet.columns.size(), 1) - 1);
        for (std::size_t c = 0; c < sheet.columns.size(); ++c)
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), sheet.columns[c].width, nullptr);

        // Row 0: the frozen summary, one sum per amount column, each labelled by its number format.
        worksheet_write_string(ws, 0, 0, ("汇总 · " + std::to_string(sheet.rows.size()) + " 条").c_str(), summary_);
        for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
            const auto& column = sheet.columns[c];
            if (column.sumLabel.empty()) continue;
            // Added up in whole cents and divided once, so no rounding builds up: 1999 and 501
            // give 2500, written as 25.00. Empty cells are passed over. The result is a fixed
            // number and not a formula, so filtering in the sheet does not change it.
            std::int64_t sum = 0;
            for (const auto& row : sheet.rows)
                if (const auto* v = std::get_if<Cents>(&row[c])) sum += v->value;
            worksheet_write_number(ws, 0, static_cast<lxw_col_t>(c), static_cast<double>(sum) / 100.0, sumFormat(column.sumLabel));
        }
        worksheet_freeze_panes(ws, 1, 0);

        auto title = "账号库存 · " + sheet.game;
        worksheet_set_row(ws, 1, 28, nullptr);
        // A merged range needs at least two cells, so a sheet with a single column gets its title
        // as a plain cell.
        if (last > 0) worksheet_merge_range(ws, 1, 0, 1, last, title.c_str(), title_);
        else worksheet_write_string(ws, 1, 0, title.c_str(), title_);
        worksheet_write_string(ws, 2, 0, "库存明细", caption_);

        for (std::size_t c = 0; c < sheet.columns.size(); ++c)
            worksheet_write_string(ws, 3, static_cast<lxw_col_t>(c), sheet.columns[c].label.c_str(), header_);
        lxw_row_t r = 4;
        for (const auto& row : sheet.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) write(ws, r, static_cast<lxw_col_t>(c), row[c]);
            ++r;
        }
        // After the loop r is one past the last row: three accounts fill rows 4 to 6, r is 7, and
        // the filter spans rows 3 to 6. Without accounts there is nothing to filter.
        if (!sheet.rows.empty()) worksheet_autofilter(ws, 3, 0, r - 1, last);
    }

    // Ends the workbook and returns the file's bytes; no sheet can be added afterwards. The file
    // stays on disk until the destructor removes it.
    std::string close() {
        auto error = workbook_close(book_);
        // workbook_close frees the workbook even when it reports an error, so the pointer is
        // cleared before the check. Otherwise the throw would lead the destructor to close it
        // again.
        book_ = nullptr;
        if (error != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(error));
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    void write(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const Cell& cell) {
        // The empty alternative matches no branch and writes nothing, which leaves the cell blank,
        // as does an empty string.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (!v.empty()) worksheet_write_string(ws, r, c, v.c_str(), nullptr);
                } else if constexpr (std::is_same_v<T, Cents>) {
                    worksheet_write_number(ws, r, c, static_cast<double>(v.value) / 100.0, amount_);
                } else if constexpr (std::is_same_v<T, double>) {
                    worksheet_write_number(ws, r, c, v, nullptr);
                } else if constexpr (std::is_same_v<T, Moment>) {
                    auto t = businessTime(v.millis);
                    worksheet_write_datetime(ws, r, c, &t, time_);
                }
            },
            cell);
    }

    lxw_format* sumFormat(const std::string& label) {
        // One format per label, reused across sheets; the lookup inserts a null pointer the first
        // time a label is seen.
        auto& f = sums_[label];
        if (!f) {
            f = workbook_add_format(book_);
            format_set_bold(f);
            // The quoted part of a number format is literal text, so the cell stays a number while
            // 25 under "总报价" shows as "总报价 ¥25.00". A label must therefore not contain a double
            // quote.
            format_set_num_format(f, ("\"" + label + " ¥\"0.00").c_str());
        }
        return f;
    }

    std::filesystem::path path_;
    // Owns the formats below and those in sums_; null once close() has run.
    lxw_workbook* book_ = nullptr;
    lxw_format *summary_, *title_, *caption_, *header_, *amount_, *time_;
    std::map<std::string, lxw_format*> sums_;
};

// Without the parameter the preselected fields apply, and "none" leaves only the inventory number
// column. The result follows the order of exportFields(), not that of the request, and repeated
// keys collapse in the set.
std::vector<std::string> readFields(const input::Object& query, bool seesCost) {
    std::vector<std::string> chosen;
    auto v = query["fields"];
    std::set<std::string> asked;
    if (!v.given()) {
        for (const auto& f : exportFields())
            if (f.preselected) asked.insert(f.key);
    } else {
        auto text = v.text({.label = "导出字段", .maxChars = 1000, .allowEmpty = true});
        if (text != "none") {
            std::string part;
            // Runs one step past the end so the last key is handled like those before a comma:
            // "uid, status" yields "uid" and "status". Empty parts are skipped, so a trailing
            // comma does no harm.
            for (std::size_t i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != ',') {
                    part += text[i];
                    continue;
                }
                auto key = tools::trim(part);
                part.clear();
                if (key.empty()) continue;
                bool known = false;
                for (const auto& f : exportFields()) known = known || key == f.key;
                if (!known) v.fail("未知的导出字段：" + key);
                asked.insert(key);
            }
        }
    }
    // A viewer without cost access who asks for costPrice gets the export without that column, not
    // an error.
    for (const auto& f : exportFields())
        if (asked.count(f.key) && (seesCost || std::string_view(f.key) != "costPrice")) chosen.push_back(f.key);
    return chosen;
}

// How one game's attributes turn into columns and cells.
struct AttributeColumns {
    std::vector<catalog::AttributeDefinition> definitions;
    std::map<std::string, std::string> optionLabels;
};

// Picks and orders the attribute columns of one game's sheet; the caller uses the same definitions
// again for the cells.
AttributeColumns attributeColumns(soci::session& sql, const std::string& gameId, const std::vector<const GameAccount*>& rows) {
    AttributeColumns out;
    auto form = catalog::formOf(sql, gameId);
    std::map<std::string, std::int64_t> groupOrder;
    for (const auto& g : form.groups) groupOrder[g.id] = g.sortOrder;
    for (const auto& d : form.definitions) {
        // A disabled attribute still gets a column when at least one exported account holds a
        // value for it, so existing data is not dropped.
        bool used = false;
        for (const auto* a : rows) used = used || (a->gameAttributes.contains(d.id) && !a->gameAttributes[d.id].is_null());
        if (d.enabled || used) out.definitions.push_back(d);
    }
    std::stable_sort(out.definitions.begin(), out.definitions.end(), [&](const auto& x, const auto& y) {
        // Ungrouped attributes get -1, which puts them before groups with an order of 0 or more. A
        // group id missing from the form counts as 0. The stable sort keeps the form's order
        // within a group.
        auto gx = x.groupId.empty() ? -1 : groupOrder[x.groupId], gy = y.groupId.empty() ? -1 : groupOrder[y.groupId];
        return gx < gy;
    });
    for (const auto& o : form.options) out.optionLabels[o.id] = o.label;
    return out;
}

// Turns a stored value into a cell according to the attribute's type. A value that does not fit
// its declared type falls through to the end and is shown as its text or JSON, so a string stored
// under "number" is exported as text.
Cell attributeCell(const catalog::AttributeDefinition& d, const nlohmann::json& value,
                   const std::map<std::string, std::string>& options) {
    if (value.is_null()) return {};
    auto label = [&](const nlohmann::json& id) {
        // An option that is no longer among the labels shows its id, and an id that is not a
        // string shows as JSON.
        if (!id.is_string()) return id.dump();
        auto it = options.find(id.get<std::string>());
        return it == options.end() ? id.get<std::string>() : it->second;
    };
    if (d.valueType == "number" && value.is_number()) return value.get<double>();
    if (d.valueType == "boolean" && value.is_boolean()) return std::string(value.get<bool>() ? "是" : "否");
    if (d.valueType == "option") return label(value);
    if (d.valueType == "option_list" && value.is_array()) {
        std::string out;
        for (const auto& id : value) out += (out.empty() ? "" : "、") + label(id);
        return out;
    }
    // Images appear only as a count: an array of three gives "3 张".
    if (d.valueType == "image" && value.is_array()) return std::to_string(value.size()) + " 张";
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

double widthOf(std::string_view key) {
    if (key == "loginAccount" || key == "serverName" || key == "tagIds") return 20;
    if (key == "acquiredAt" || key == "soldAt" || key == "updatedAt") return 18;
    return 14;
}

}  // namespace

// The order here is the column order of every sheet, and a sum label that is not empty makes a
// column summed. A new key also needs its branch in the cell loop of exportAccounts; without one
// the column would have no cell and later values would shift left.
const std::vector<ExportField>& exportFields() {
    static const std::vector<ExportField> f = {
        {"loginAccount", "游戏账号", "", true},      {"uid", "UID", "", false},
        {"accountTypeName", "账号类型", "", true},   {"serverName", "区服", "", true},
        {"status", "流转状态", "", true},            {"accountStatus", "账号状态", "", true},
        {"realNameStatus", "实名状态", "", true},    {"tagIds", "账号标签", "", false},
        {"gameAttributes", "游戏属性", "", true},    {"costPrice", "回收价", "总回收价", true},
        {"acquiredAt", "收号时间", "", false},       {"recoveryChannelId", "收号渠道", "", false},
        {"recoveryEmployeeId", "回收客服", "", true}, {"sellingPrice", "报价", "总报价", true},
        {"salePrice", "出售价", "总出售价", false},  {"soldAt", "出售时间", "", false},
        {"updatedAt", "更新时间", "", true},
    };
    return f;
}

// Returns one name per game in the same order, since workbookBytes pairs names and sheets by
// index.
std::vector<std::string> sheetNames(const std::vector<std::string>& games) {
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (const auto& game : games) {
        std::string clean;
        // Going byte by byte is fine for UTF-8, because the forbidden characters are ASCII and
        // never occur inside a longer sequence.
        for (char ch : game)
            if (std::string_view("[]:*?/\\").find(ch) == std::string_view::npos) clean += ch;
        clean = tools::trim(clean);
        // A leading or trailing apostrophe is not allowed either.
        while (!clean.empty() && clean.front() == '\'') clean.erase(0, 1);
        while (!clean.empty() && clean.back() == '\'') clean.pop_back();
        if (clean.empty()) clean = "未命名游戏";
        auto name = firstChars(clean, 31);
        // A second "Game" becomes "Game (2)". For a long name the base is cut again to make room:
        // " (2)" takes 4 characters, leaving 27. The suffix is ASCII, so its byte size equals its
        // character count.
        for (int n = 2; taken.count(name); ++n) {
            auto suffix = " (" + std::to_string(n) + ")";
            name = firstChars(clean, 31 - suffix.size()) + suffix;
        }
        taken.insert(name);
        out.push_back(name);
    }
    return out;
}

std::string workbookBytes(const std::vector<Sheet>& sheets) {
    Workbook book;
    if (sheets.empty()) {
        // A workbook needs at least one worksheet, so an empty selection still yields a file that
        // opens, with a count of 0.
        book.add(Sheet{"", {{"库存编号", "", 14}}, {}}, "账号库存");
    } else {
        std::vector<std::string> games;
        for (const auto& s : sheets) games.push_back(s.game);
        auto names = sheetNames(games);
        for (std::size_t i = 0; i < sheets.size(); ++i) book.add(sheets[i], names[i]);
    }
    return book.close();
}

Reply exportAccounts(RequestContext& ctx) {
    const auto& who = ctx.who();
    auto query = input::query(ctx);
    // Read once, so that the viewer, the filters and the file name all refer to the same moment.
    auto now = tools::nowMillis();
    auto viewer = viewerOf(who, now);
    auto fields = readFields(query, viewer.seesCost);
    auto has = [&](std::string_view key) { return std::find(fields.begin(), fields.end(), key) != fields.end(); };

    // The sheets leave this block as plain values holding no pointer to an account, so the
    // workbook is built after the read has ended.
    auto sheets = ctx.storage.read([&](soci::session& sql) {
        auto context = listContext(sql, query, who, now);
        auto declaration = accountList(context);
        auto request = withStatuses(list::read(query, declaration, ctx.storage.dialect()));
        // Counted before any account is loaded, with the same declaration and request as the
        // select below, so an oversized export is refused early. Exactly kExportMaxRows accounts
        // still pass.
        auto count = storage::scalar(sql, list::countStatement(declaration, request, {who.tenantId}));
        if (count > kExportMaxRows)
            throw ApiError(codes::invalid, "一次最多导出 " + std::to_string(kExportMaxRows) + " 个账号，请缩小筛选范围");
        auto accounts = storage::all(
            sql, list::selectStatement(declaration, request, {who.tenantId}, accountColumns(), "ORDER BY a.game_id, a.number_seq"),
            accountFromRow);
        if (has("tagIds"))
            for (std::size_t i = 0; i < accounts.size(); i += kChunk) {
                // Works on copies of up to 500 accounts and moves only the tags back, the one
                // attachment the export uses. With 1200 accounts the parts start at 0, 500 and
                // 1000, the last holding 200.
                std::vector<GameAccount> part(accounts.begin() + i, accounts.begin() + std::min(accounts.size(), i + kChunk));
                loadAttachments(sql, who.tenantId, part);
                for (std::size_t j = 0; j < part.size(); ++j) accounts[i + j].tagIds = std::move(part[j].tagIds);
            }
        auto names = catalogNamesFor(sql, accounts);
        // Dictionary labels (deleted items keep theirs) and employee names; an id nobody knows stays as it is.
        std::optional<organization::DictionaryIndex> labels;
        std::map<std::string, std::string> people;
        if (has("tagIds") || has("recoveryChannelId")) labels.emplace(sql, who.tenantId);
        if (has("recoveryEmployeeId"))
            for (const auto& e : organization::employeesOf(sql, who.tenantId))
                people[e.login.id] = e.login.displayName.empty() ? e.login.username : e.login.displayName;
        // Falls back to the id when the dictionary was not loaded; the two columns that use this
        // are the ones that load it.
        auto label = [&](const std::string& type, const std::string& id) { return labels ? labels->label(type, id) : id; };

        // Holds pointers into accounts, so that vector must not grow or be reordered from here on.
        // Each group keeps the number order of the query.
        std::map<std::string, std::vector<const GameAccount*>> byGame;
        for (const auto& a : accounts) byGame[a.gameId].push_back(&a);
        std::vector<Sheet> out;
        for (const auto& [gameId, rows] : byGame) {
            Sheet sheet;
            sheet.game = names.game(gameId).empty() ? gameId : names.game(gameId);
            sheet.columns.push_back({"库存编号", "", 12});
            AttributeColumns attributes;
            for (const auto& f : exportFields()) {
                if (!has(f.key)) continue;
                if (std::string_view(f.key) == "gameAttributes") {
                    // This one field expands into as many columns as the game has attributes to
                    // show, possibly none.
                    attributes = attributeColumns(sql, gameId, rows);
                    for (const auto& d : attributes.definitions)
                        sheet.columns.push_back({d.label + (d.unit.empty() ? "" : "（" + d.unit + "）"), "", 14});
                } else {
                    sheet.columns.push_back({f.label, f.sumLabel, widthOf(f.key)});
                }
            }
            for (const auto* a : rows) {
                // Cells follow the columns: the inventory number first, then the chosen fields in
                // table order.
                std::vector<Cell> cells = {a->number};
                // A missing amount or time becomes an empty cell, so an unknown price is not shown
                // as 0.00.
                auto cents = [](const std::optional<std::int64_t>& c) -> Cell { return c ? Cell(Cents{*c}) : Cell(); };
                auto moment = [](const std::optional<std::int64_t>& t) -> Cell { return t ? Cell(Moment{*t}) : Cell(); };
                for (const auto& f : exportFields()) {
                    std::string_view key = f.key;
                    if (!has(key)) continue;
                    // A viewer without login access keeps the column but sees the mask in each
                    // row, unlike the cost column, which readFields drops altogether.
                    if (key == "loginAccount") cells.push_back(viewer.seesLogin ? a->loginAccount : std::string(kMaskedLogin));
                    else if (key == "uid") cells.push_back(a->uid);
                    else if (key == "accountTypeName") cells.push_back(names.accountType(a->gameId, a->accountType));
                    else if (key == "serverName") cells.push_back(names.server(a->serverId));
                    else if (key == "status") cells.push_back(a->status);
                    else if (key == "accountStatus") cells.push_back(a->accountStatus);
                    else if (key == "realNameStatus") cells.push_back(a->realNameStatus);
                    else if (key == "tagIds") {
                        std::string tags;
                        for (const auto& t : a->tagIds) tags += (tags.empty() ? "" : "、") + label("account_tag", t);
                        cells.push_back(tags);
                    } else if (key == "gameAttributes") {
                        // An attribute the account lacks is read as null and gives an empty cell,
                        // which keeps the row aligned with its columns.
                        for (const auto& d : attributes.definitions)
                            cells.push_back(attributeCell(d, a->gameAttributes.value(d.id, nlohmann::json()), attributes.optionLabels));
                    } else if (key == "costPrice") cells.push_back(cents(a->costCents));
                    else if (key == "acquiredAt") cells.push_back(moment(a->acquiredAt));
                    else if (key == "recoveryChannelId") cells.push_back(a->recoveryChannelId.empty() ? "" : label("recovery_channel", a->recoveryChannelId));
                    else if (key == "recoveryEmployeeId") {
                        auto it = people.find(a->recoveryEmployeeId);
                        cells.push_back(it == people.end() ? a->recoveryEmployeeId : it->second);
                    }
                    else if (key == "sellingPrice") cells.push_back(cents(a->priceCents));
                    else if (key == "salePrice" || key == "soldAt") cells.push_back(Cell());  // no sales yet
                    else if (key == "updatedAt") cells.push_back(Moment{a->updatedAt});
                }
                sheet.rows.push_back(std::move(cells));
            }
            out.push_back(std::move(sheet));
        }
        // The map ordered the sheets by game id; this reorders them by displayed name. Games of
        // the same name stay in id order, so the " (2)" suffix goes to the same game each time.
        std::stable_sort(out.begin(), out.end(), [](const Sheet& x, const Sheet& y) { return x.game < y.game; });
        return out;
    });

    auto bytes = workbookBytes(sheets);
    auto day = tools::businessDateOf(now);
    auto t = businessTime(now);
    char stamp[32];
    // Business date and time to the minute, for example 20240305-0907.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d", day.year, day.month, day.day, t.hour, t.min);
    // JSON cannot carry raw bytes, so the workbook travels as base64 text.
    return Reply(nlohmann::json{{"fileName", std::string("账号库存-") + stamp + ".xlsx"},
                                {"mimeType", kMimeType},
                                {"data", catalog::base64Encode(bytes)}});
}

}  // namespace wb::inventory
