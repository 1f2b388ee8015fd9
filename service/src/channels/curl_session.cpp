/*
 * Turns a pasted curl command line into a request. parseCurl first decides which shell the text
 * was copied for, splits it into words by that shell's quoting rules, then walks the words as curl
 * options and collects address, method, headers, cookies and body. The splitters report trouble
 * through Tokens::error and parseCurl through CurlParse::error, so malformed input ends in a
 * message for the user. Limits on bytes, words and headers bound the work.
 */
#include "channels/curl_session.h"

#include <cstdint>

namespace wb::channels {

namespace {

// Both splitters stop once they hold more than this many words, so at most 4001 come out; the rest
// of the text is ignored without an error.
constexpr std::size_t kMaxTokens = 4000;

const char* const kNotCurl = "不是 cURL 命令，请在浏览器开发者工具里右键已登录页面的请求，选择「复制为 cURL」";
const char* const kUnclosedQuote = "cURL 里的引号没有闭合，请完整复制";
const char* const kMissingValue = "cURL 的选项缺少取值，请完整复制";

// Written out instead of using std::isspace, which depends on the locale and is undefined for
// negative char values such as the bytes of Chinese text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The ranges choose one to four bytes; the lead byte carries the top bits and each following byte
// six more. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    // Surrogates and values above 10FFFF have no valid UTF-8 form, so they become the replacement
    // character U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // For U+1F600 the four bytes come out as F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The -1 for any other character is what ends the digit loops in ansiQuoted.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty error means success. With an error set, items may hold the words read so far and must
// not be used.
struct Tokens {
    std::vector<std::string> items;
    std::string error;
};

// A line-continuation at i: a newline (optionally CR LF) right after the escape character. Returns its length.
std::size_t newlineAt(std::string_view t, std::size_t i) {
    if (i < t.size() && t[i] == '\n') return 1;
    // Only CR followed by LF counts; a lone CR after the escape character is not a line end here.
    if (i + 1 < t.size() && t[i] == '\r' && t[i + 1] == '\n') return 2;
    return 0;
}

// $'…' with the escapes of a POSIX shell's ANSI-C quoting; i points after the opening quote. False when unclosed.
bool ansiQuoted(std::string_view t, std::size_t& i, std::string& out) {
    while (i < t.size()) {
        char c = t[i++];
        // i already stands behind the closing quote, so the caller goes on from there and may
        // append more to the same word.
        if (c == '\'') return true;
        // A backslash as the very last character is kept as it is; the loop then ends and the
        // quote is reported as unclosed.
        if (c != '\\' || i >= t.size()) {
            out += c;
            continue;
        }
        char e = t[i++];
        switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'e':
            case 'E': out += '\x1b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                // At most two digits are taken, so \x41g gives "A" and then "g". The result is one
                // raw byte, not a code point; without any digit the text stays as written.
                int v = 0, n = 0;
                while (n < 2 && i < t.size() && hexDigit(t[i]) >= 0) v = v * 16 + hexDigit(t[i++]), ++n;
                if (n == 0) out += "\\x";
                else out += static_cast<char>(v);
                break;
            }
            case 'u':
            case 'U': {
                std::uint32_t v = 0;
                int n = 0, most = e == 'u' ? 4 : 8;
                while (n < most && i < t.size() && hexDigit(t[i]) >= 0) v = v * 16 + static_cast<std::uint32_t>(hexDigit(t[i++])), ++n;
                if (n == 0) {
                    out += '\\';
                    out += e;
                } else {
                    appendUtf8(out, v);
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // The digit already read counts as the first of at most three: \101 is 65,
                    // "A". The mask keeps values above 255 within a byte, so \777 gives 255.
                    int v = e - '0', n = 1;
                    while (n < 3 && i < t.size() && t[i] >= '0' && t[i] <= '7') v = v * 8 + (t[i++] - '0'), ++n;
                    out += static_cast<char>(v & 0xFF);
                } else if (e == '\\' || e == '\'' || e == '"' || e == '?') {
                    out += e;
                } else {
                    // An unknown escape keeps its backslash.
                    out += '\\';
                    out += e;
                }
        }
    }
    return false;
}

// Words of a POSIX shell command line (no expansion: $ and ` are kept as written outside $'…').
Tokens splitPosix(std::string_view t) {
    Tokens out;
    std::string word;
    // Set by quotes as well as by characters, so '' yields an empty word while plain spaces yield
    // none. Pieces that touch form one word: a'b c'"d" is "ab cd".
    bool inWord = false;
    auto end = [&] {
        if (inWord) out.items.push_back(std::move(word));
        // A moved-from string has no specified content, so it is cleared before the next word
        // starts.
        word.clear();
        inWord = false;
    };
    std::size_t i = 0;
    while (i < t.size()) {
        if (out.items.size() > kMaxTokens) break;
        char c = t[i];
        if (isSpace(c)) {
            end();
            ++i;
        } else if (c == '\\') {
            if (auto nl = newlineAt(t, i + 1)) {
                // The joined lines leave no gap: a word split by a backslash and a newline
                // continues.
                i += 1 + nl;
            } else if (i + 1 < t.size()) {
                // The character after the backslash loses any special meaning, so an escaped space
                // stays inside the word.
                word += t[i + 1];
                inWord = true;
                i += 2;
            } else {
                ++i;
            }
        } else if (c == '\'') {
            // Nothing is escaped inside single quotes; the next one closes. The usual 'it'\''s'
            // therefore passes through three branches and still gives the one word "it's".
            auto close = t.find('\'', i + 1);
            if (close == std::string_view::npos) {
                out.error = kUnclosedQuote;
                return out;
            }
            word.append(t.substr(i + 1, close - i - 1));
            inWord = true;
            i = close + 1;
        } else if (c == '$' && i + 1 < t.size() && t[i + 1] == '\'') {
            // Skips both the dollar sign and the quote, since ansiQuoted expects i behind the
            // opening quote.
            i += 2;
            if (!ansiQuoted(t, i, word)) {
                out.error = kUnclosedQuote;
                return out;
            }
            inWord = true;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < t.size()) {
                char d = t[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < t.size()) {
                    char e = t[i + 1];
                    if (auto nl = newlineAt(t, i + 1)) {
                        i += 1 + nl;
                        continue;
                    }
                    // Only before these four does the backslash disappear. "\n" stays a backslash
                    // and an n, which a JSON body relies on.
                    if (e == '"' || e == '\\' || e == '$' || e == '`') {
                        word += e;
                        i += 2;
                        continue;
                    }
                }
                word += d;
                ++i;
            }
            if (!closed) {
                out.error = kUnclosedQuote;
                return out;
            }
            inWord = true;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    end();
    return out;
}

// The Windows command prompt's own escaping: ^x is x and ^ before a line end joins the lines; inside "…" a caret
// is an ordinary character. The quotes stay for the program's own argument splitting (below).
std::string unescapeCmd(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    bool quoted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            quoted = !quoted;
            out += c;
        } else if (c == '^' && !quoted) {
            if (auto nl = newlineAt(t, i + 1)) {
                // Stops on the last character of the line end; the loop's own ++i then steps past
                // it.
                i += nl;
            } else if (i + 1 < t.size()) {
                // Taking the character here, past the quote test above, turns ^"a^&b^" into "a&b"
                // with its quotes still in place. A caret at the very end of the text is dropped.
                char next = t[++i];
                // ^" is a quote the program sees, but not one that changes the prompt's own quoting.
                out += next;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Argument splitting of Windows programs: 2n backslashes before a quote are n backslashes and a quote that opens or
// closes; 2n+1 are n backslashes and a literal quote; "" inside quotes is a literal quote.
Tokens splitWindows(std::string_view t) {
    Tokens out;
    std::string word;
    bool inWord = false, quoted = false;
    std::size_t i = 0;
    while (i < t.size()) {
        if (out.items.size() > kMaxTokens) break;
        char c = t[i];
        if (isSpace(c) && !quoted) {
            if (inWord) out.items.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        if (c == '\\') {
            std::size_t n = 0;
            while (i < t.size() && t[i] == '\\') ++n, ++i;
            // Three backslashes before a quote give one backslash and a literal quote. Two give
            // one backslash and leave i on the quote, so the next round opens or closes with it.
            if (i < t.size() && t[i] == '"') {
                word.append(n / 2, '\\');
                if (n % 2 == 1) {
                    word += '"';
                    ++i;
                }
            } else {
                // Backslashes that no quote follows are ordinary characters, as in a path.
                word.append(n, '\\');
            }
            inWord = true;
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < t.size() && t[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                // Quotes may open or close inside a word: a"b c"d is the one word "ab cd".
                quoted = !quoted;
                ++i;
            }
            inWord = true;
            continue;
        }
        word += c;
        inWord = true;
        ++i;
    }
    if (quoted) {
        out.error = kUnclosedQuote;
        return out;
    }
    if (inWord) out.items.push_back(std::move(word));
    return out;
}

// Takes the text as a command prompt copy when ^" occurs anywhere or some line ends in a caret.
// Everything else goes to the POSIX splitter, including a one-line command without carets.
bool windowsForm(std::string_view t) {
    if (t.find("^\"") != std::string_view::npos) return true;
    std::size_t start = 0;
    while (start < t.size()) {
        auto nl = t.find('\n', start);
        auto line = t.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Trailing blanks are passed over first, because with CR LF line ends the CR still stands
        // behind the caret.
        auto e = line.size();
        while (e > 0 && isSpace(line[e - 1])) --e;
        if (e > 0 && line[e - 1] == '^') return true;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return false;
}

// Only the part after the last slash or backslash counts, so a full path to the program is
// accepted too.
bool isCurlProgram(std::string_view word) {
    auto slash = word.find_last_of("/\\");
    auto name = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return equalsFolded(name, "curl") || equalsFolded(name, "curl.exe");
}

// The characters HTTP allows in a header name; a space or a non-ASCII byte makes parseCurl refuse
// the header.
bool tokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (char ok : std::string_view("!#$%&'*+-.^_`|~"))
        if (c == ok) return true;
    return false;
}

// Long options whose value is the next word; every other long option is taken as a switch.
bool longTakesValue(std::string_view name) {
    // An option that takes a value but is absent here would leave that value to be read as the
    // address. Those listed but unused by parseCurl, such as "proxy", are here so that their value
    // gets skipped.
    static const std::string_view names[] = {
        "header", "cookie", "request", "data", "data-raw", "data-binary", "data-ascii", "data-urlencode",
        "user-agent", "referer", "user", "url", "output", "proxy", "connect-timeout", "max-time", "cookie-jar",
        "form", "form-string", "resolve", "write-out", "retry", "cert", "key", "cacert", "oauth2-bearer",
        "upload-file", "range", "limit-rate", "interface", "proxy-user", "max-redirs", "json", "connect-to",
        "preproxy", "config", "dump-header", "trace", "trace-ascii", "stderr", "ciphers", "http-version"};
    for (auto n : names)
        if (n == name) return true;
    return false;
}

// Short options whose value follows (in the same word or the next one).
bool shortTakesValue(char c) { return std::string_view("HbXdAeuoxmcFwTrEYyzCPQK").find(c) != std::string_view::npos; }

}  // namespace

// A header sent with an empty value gives an empty string, which differs from nullopt for a
// missing one.
std::optional<std::string> headerValue(const CurlRequest& request, std::string_view name) {
    for (const auto& [k, v] : request.headers)
        if (equalsFolded(k, name)) return v;
    return std::nullopt;
}

// Sets either error or request, never both: req stays local until the last check has passed.
CurlParse parseCurl(std::string_view text) {
    CurlParse result;
    if (text.size() > kCurlMaxBytes) {
        result.error = "内容过长";
        return result;
    }
    // Carets must go before the words are split, because the quotes they protected decide where
    // words end.
    auto tokens = windowsForm(text) ? splitWindows(unescapeCmd(text)) : splitPosix(text);
    if (!tokens.error.empty()) {
        result.error = tokens.error;
        return result;
    }
    auto& words = tokens.items;
    if (words.empty() || !isCurlProgram(words[0])) {
        result.error = kNotCurl;
        return result;
    }
    CurlRequest req;
    // An explicit method wins wherever it stands: -X PUT before or after -d gives PUT, while -d
    // alone turns GET into POST.
    bool methodGiven = false;
    std::vector<std::string> cookies;
    // Returns false only for a malformed header, which makes the whole command fail.
    auto addHeader = [&](const std::string& raw) -> bool {
        // Splits at the first colon, so the value may contain more of them.
        auto colon = raw.find(':');
        if (colon == std::string::npos) {
            // "Name;" asks curl to send an empty header; nothing to keep.
            return !raw.empty() && raw.back() == ';';
        }
        auto name = trimmed(std::string_view(raw).substr(0, colon));
        if (name.empty()) return false;
        for (char c : name)
            if (!tokenChar(c)) return false;
        auto value = trimmed(std::string_view(raw).substr(colon + 1));
        // Headers past the limit are dropped without an error, and so are their cookies.
        if (req.headers.size() >= kCurlMaxHeaders) return true;
        // Must precede the next line, which moves value away.
        if (equalsFolded(name, "cookie") && !value.empty()) cookies.push_back(value);
        req.headers.emplace_back(std::move(name), std::move(value));
        return true;
    };
    // Callers fill in one name and leave the other as 0 or empty, so each branch can test both. An
    // option that matches no branch has its value consumed and ignored.
    auto apply = [&](char shortName, std::string_view longName, const std::string& value) -> bool {
        if (shortName == 'H' || longName == "header") return addHeader(value);
        if (shortName == 'b' || longName == "cookie") {
            // A value without "=" names a cookie file, which a pasted command cannot bring along.
            if (value.find('=') != std::string::npos) cookies.push_back(trimmed(value));
        } else if (shortName == 'X' || longName == "request") {
            req.method = trimmed(value);
            methodGiven = true;
        } else if (shortName == 'd' || longName.rfind("data", 0) == 0 || longName == "json") {
            // Repeated data options are joined as curl joins them: -d a=1 -d b=2 gives "a=1&b=2".
            if (!req.body.empty()) req.body += '&';
            req.body += value;
            if (!methodGiven) req.method = "POST";
        } else if (shortName == 'A' || longName == "user-agent") {
            addHeader("User-Agent: " + value);
        } else if (shortName == 'e' || longName == "referer") {
            addHeader("Referer: " + value);
        } else if (longName == "url") {
            if (req.url.empty()) req.url = trimmed(value);
        }
        return true;
    };

    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto& w = words[i];
        if (w.size() >= 2 && w[0] == '-' && w[1] == '-') {
            if (w.size() == 2) continue;  // "--": what follows are addresses
            auto name = std::string_view(w).substr(2);
            // Unknown long options are skipped alone; the next word is then read in its own right.
            if (!longTakesValue(name)) continue;
            if (i + 1 >= words.size()) {
                result.error = kMissingValue;
                return result;
            }
            // Moves i onto the value, so the loop does not read it again as an option or address.
            if (!apply(0, name, words[++i])) {
                result.error = "cURL 里的请求头格式不正确";
                return result;
            }
        } else if (w.size() >= 2 && w[0] == '-') {
            // Bundled switches (-sSL); a letter that takes a value ends the bundle and takes the rest or the next word.
            for (std::size_t k = 1; k < w.size(); ++k) {
                char c = w[k];
                // In -XPOST the X takes "POST" from the same word; in -sH the s is passed over and
                // H takes the next word.
                if (!shortTakesValue(c)) continue;
                std::string value;
                if (k + 1 < w.size()) {
                    value = w.substr(k + 1);
                } else if (i + 1 < words.size()) {
                    value = words[++i];
                } else {
                    result.error = kMissingValue;
                    return result;
                }
                if (!apply(c, {}, value)) {
                    result.error = "cURL 里的请求头格式不正确";
                    return result;
                }
                break;
            }
        } else if (req.url.empty()) {
            // The first address wins, whether bare or given with --url; later ones are ignored.
            req.url = trimmed(w);
        }
    }
    if (req.url.empty()) {
        result.error = "cURL 里没有请求地址，请完整复制";
        return result;
    }
    // Without a colon the whole address is compared and refused, so one typed without its scheme
    // fails here.
    auto scheme = req.url.substr(0, req.url.find(':'));
    if (!equalsFolded(scheme, "http") && !equalsFolded(scheme, "https")) {
        result.error = "cURL 的请求地址须以 http:// 或 https:// 开头";
        return result;
    }
    // Two values a=1 and b=2 become "a=1; b=2", in the order they appeared.
    for (std::size_t i = 0; i < cookies.size(); ++i) req.cookie += (i ? "; " : "") + cookies[i];
    result.request = std::move(req);
    return result;
}

}  // namespace wb::channels
