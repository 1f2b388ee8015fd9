/*
 * Splits typed text into folded, distinct terms and uses them for an SQL condition, an in-memory
 * test and the placing of a snippet. A caller parses first, puts the term condition into its FROM
 * and WHERE, and hands that to fill, which counts the rows and then reads the first few through a
 * callback. The in-memory functions fold only the text they search, so the terms must come to them
 * already folded, as parse leaves them.
 */
#include "core/quick_search.h"

#include <algorithm>

#include "core/errors.h"
#include "core/input.h"
#include "tools/encoding.h"

namespace wb::quick_search {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Byte offsets of code point starts, plus the end.
std::vector<std::size_t> codePointStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The end offset lets a cut that reaches the last character use starts[to], and makes the
    // character count starts.size() - 1, which is 0 for empty text.
    starts.push_back(text.size());
    return starts;
}

}  // namespace

// Blank input is accepted and gives no terms; everyTermIn then adds no condition and containsAll
// answers true.
SearchQuery parse(const std::string& raw) {
    if (auto problem = input::textProblem(raw)) throw ApiError(codes::invalid, "搜索内容" + *problem, "q");
    SearchQuery q;
    q.text = tools::trim(raw);
    if (tools::utf8Length(q.text) > kMaxSearchChars) throw ApiError(codes::invalid, "搜索内容最多 100 个字", "q");
    std::string folded = storage::foldCase(q.text), term;
    // An empty term is dropped, so runs of spaces add nothing, and so is a repeat: "Foo  bar foo"
    // gives foo and bar.
    auto flush = [&] {
        if (!term.empty() && std::find(q.terms.begin(), q.terms.end(), term) == q.terms.end()) q.terms.push_back(term);
        term.clear();
    };
    for (std::size_t i = 0; i < folded.size();) {
        if (asciiSpace(folded[i])) {
            flush();
            ++i;
        } else if (std::string_view(folded).substr(i, 3) == kIdeographicSpace) {
            flush();
            i += 3;
        } else {
            term += folded[i++];
        }
    }
    flush();
    return q;
}

storage::Sql everyTermIn(storage::Dialect dialect, const std::vector<std::string>& columns,
                         const std::vector<std::string>& terms) {
    storage::Sql c;
    for (const auto& term : terms) {
        auto pattern = storage::containsPattern(term);
        // columns must not be empty, or the parentheses would hold nothing and the SQL would not
        // parse.
        c.text(" AND (");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            c.text(i ? " OR " : "").text(storage::foldedColumn(dialect, columns[i])).text(" LIKE ");
            c.bind(pattern).text(" ESCAPE '\\'");
        }
        c.text(")");
    }
    return c;
}

bool containsAll(const std::string& text, const std::vector<std::string>& terms) {
    auto folded = storage::foldCase(text);
    for (const auto& t : terms)
        if (folded.find(t) == std::string::npos) return false;
    return true;
}

std::string snippet(const std::string& text, const std::vector<std::string>& terms, std::size_t maxChars) {
    auto folded = storage::foldCase(text);
    std::size_t hit = std::string::npos;
    // npos is the largest size_t, so min keeps the earliest match and ignores terms that are
    // absent.
    for (const auto& t : terms) hit = std::min(hit, folded.find(t));
    if (hit == std::string::npos) return {};
    // Flatten line breaks: the snippet is one line.
    std::string flat = text;
    for (auto& c : flat)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    auto starts = codePointStarts(flat);
    std::size_t chars = starts.size() - 1;
    if (chars <= maxChars) return flat;
    auto hitChar = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), hit) - starts.begin()) - 1;
    // A quarter of the window goes before the hit, then the window is pulled back to end within
    // the text. With 100 characters and maxChars 40, a hit at 50 shows 40 to 80, and one at 95
    // shows 60 to 100.
    std::size_t from = hitChar > maxChars / 4 ? hitChar - maxChars / 4 : 0;
    from = std::min(from, chars - maxChars);
    std::size_t to = from + maxChars;
    std::string out = flat.substr(starts[from], starts[to] - starts[from]);
    if (from > 0) out = "…" + out;
    if (to < chars) out += "…";
    return out;
}

nlohmann::json item(const std::string& id, const std::string& label, const std::string& description,
                    const std::string& match, const std::string& path) {
    return {{"id", id}, {"label", label}, {"description", description}, {"match", match}, {"path", path}};
}

void fill(soci::session& sql, SearchGroup& group, const std::string& columns, const storage::Sql& from,
          const std::vector<std::string>& exactColumns, const std::string& thenOrder, const SearchQuery& q,
          const std::function<void(const storage::Row&)>& each) {
    group.total = storage::scalar(sql, storage::Sql("SELECT COUNT(*) AS n").append(from));
    if (group.total == 0) return;
    auto dialect = storage::dialectOf(sql);
    auto exact = storage::foldCase(q.text);
    storage::Sql select("SELECT " + columns);
    select.append(from).text(" ORDER BY ");
    if (!exactColumns.empty()) {
        // Exact matches sort as 0, ahead of 1, so the LIMIT does not cut them off in favour of
        // rows that thenOrder would put first.
        select.text("CASE WHEN ");
        for (std::size_t i = 0; i < exactColumns.size(); ++i)
            select.text(i ? " OR " : "").text(storage::foldedColumn(dialect, exactColumns[i]) + " = ").bind(exact);
        select.text(" THEN 0 ELSE 1 END, ");
    }
    select.text(thenOrder + " LIMIT ").bind(kSearchItemsPerGroup);
    storage::each(sql, select, each);
}

nlohmann::json toJson(const SearchGroup& g) {
    return {{"id", g.id}, {"label", g.label}, {"items", g.items}, {"total", g.total}};
}

}  // namespace wb::quick_search
