// Query strings and request paths: percent-decoding (with and without '+' as space), the query splitter, the
// declared list-query reader turning a query string into statements for both databases (no request value may
// reach the statement text), and the router of a real App matching percent-encoded path parameters against
// every route.
#include <string>

#include "check.h"
#include "core/http.h"
#include "core/list_query.h"
#include "core/router.h"
#include "service.h"
#include "storage/storage.h"

namespace {

const wb::Router& router() { return fuzz::service().app().router(); }

// A list with every kind of filter the toolkit offers, all in plain ASCII SQL: any quote, semicolon or non-ASCII
// byte in a statement can only have come from the request.
const wb::list::Declaration& everyFilter() {
    namespace list = wb::list;
    static const list::Declaration d{
        .columns = "a.id, a.name",
        .from = "accounts a",
        .scope = {"a.tenant_id"},
        .softDelete = "a.deleted_at",
        .offersDeleted = true,
        .filters = {list::text("q", {"a.name", "a.code"}), list::equals("status", "a.status"),
                    list::equalsInteger("level", "a.level"), list::oneOf("game", "a.game_id"),
                    list::integerRange("minLevel", "maxLevel", "a.level"),
                    list::amountRange("minPrice", "maxPrice", "a.price_cents"),
                    list::dateRange("from", "to", "a.created_at"), list::codes("codes", "a.code"),
                    list::flag("enabled", "a.enabled = 1", "a.enabled = 0"), list::member("tag", "a.tags"),
                    list::attributes("attr.", "a.attributes",
                                     [](const std::string& id) -> std::optional<list::AttributeMatch> {
                                         if (id.empty()) return std::nullopt;
                                         return static_cast<list::AttributeMatch>(id[0] % 4);
                                     }),
                    list::attributeRanges("attrMin.", "attrMax.", "a.attributes")},
        .sorts = {{"name", "a.name"}, {"price", "a.price_cents", true}, {"createdAt", "a.created_at"}},
        .defaultSort = "createdAt",
        .tieBreaker = "a.id",
    };
    return d;
}

void expectCodeOnly(std::string statement) {
    // The quoted texts the toolkit itself writes (LIKE's escape, PostgreSQL's ASCII case folding, JSON types).
    static const std::string literals[] = {"ESCAPE '\\'", "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'", "'abcdefghijklmnopqrstuvwxyz'",
                                           "'integer'", "'real'", "'number'"};
    for (const auto& literal : literals)
        for (auto at = statement.find(literal); at != std::string::npos; at = statement.find(literal))
            statement.erase(at, literal.size());
    for (unsigned char c : statement)
        if (c >= 0x80 || c == '\'' || c == ';' || c == '"' || c == '\\') {
            std::fprintf(stderr, "statement: %s\n", statement.c_str());
            fuzz::fail("statement text comes from the code only");
        }
}

std::string encodeEvery(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    router();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    for (bool plus : {false, true}) {
        auto decoded = wb::http::percentDecode(input, plus);
        if (!decoded) continue;
        fuzz::expect(decoded->size() <= input.size(), "decoding never grows the text");
        auto again = wb::http::percentDecode(encodeEvery(*decoded), plus);
        fuzz::expect(again && *again == *decoded, "every byte survives encoding and decoding");
        if (input.find('%') == std::string_view::npos && !plus)
            fuzz::expect(*decoded == input, "text without escapes stays as it is");
    }

    for (auto dialect : {wb::storage::Dialect::Sqlite, wb::storage::Dialect::Postgres}) {
        try {
            auto request = wb::list::read(wb::input::Object::query(wb::http::parseQuery(input)), everyFilter(), dialect);
            expectCodeOnly(wb::list::pageStatement(everyFilter(), request, {"t1"}).sql());
            expectCodeOnly(wb::list::countStatement(everyFilter(), request, {"t1"}).sql());
        } catch (const wb::ApiError& e) {
            fuzz::expect(e.status == 400 && !e.message.empty(), "a query the list refuses is a 400 with a message");
        }
    }

    std::size_t parts = 1;
    for (char c : input) parts += c == '&';
    auto pairs = wb::http::parseQuery(input);
    fuzz::expect(pairs.size() <= parts, "at most one pair per '&'-separated part");
    for (const auto& [k, v] : pairs) fuzz::expect(k.size() + v.size() <= input.size(), "pairs come from the text");

    // The API path as the app hands it to the router: method before the first space, path after it.
    auto space = input.find(' ');
    auto method = space == std::string_view::npos ? std::string_view("GET") : input.substr(0, space);
    auto path = space == std::string_view::npos ? input : input.substr(space + 1);
    path = path.substr(0, path.find('?'));
    auto match = router().match(method, path);
    if (match.route) {
        fuzz::expect(match.route->method == method || (method == "HEAD" && match.route->method == "GET"),
                     "a match has the asked method (HEAD answers through GET)");
        for (const auto& [name, value] : match.params) fuzz::expect(!value.empty(), "parameters are never empty");
    }
    return 0;
}
