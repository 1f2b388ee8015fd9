// The release-notes parser of the update card (client/core/host/releaseNotes.ts), run in JavaScriptCore, the
// engine of the host's web view, on notes as the update manifest delivers them (valid UTF-8 text). The module
// is transpiled at build time; every input must parse without an exception and give sections whose titles and
// items are trimmed, non-empty lines of the notes.
#include <JavaScriptCore/JavaScript.h>

#include <fstream>
#include <sstream>
#include <string>

#include "check.h"

namespace {

// What every result must satisfy; "" when it does.
constexpr const char* kCheck = R"JS(
(function (body, sections) {
  if (!Array.isArray(sections)) return 'not a list of sections'
  const lines = new Set(body.split(/\r?\n/).map((l) => l.trim()))
  let length = 0
  for (const s of sections) {
    if (typeof s.title !== 'string' || s.title !== s.title.trim()) return 'title not trimmed text'
    if (!['brand', 'cyan', 'green', 'grey'].includes(s.tone)) return 'unknown tone ' + s.tone
    if (!Array.isArray(s.items) || s.items.length === 0) return 'section without items'
    for (const item of s.items) {
      if (typeof item !== 'string' || item === '' || item !== item.trim()) return 'item not trimmed text'
      if (![...lines].some((l) => l.endsWith(item))) return 'item not from a line: ' + item
      length += item.length
    }
    length += s.title.length
  }
  return length <= body.length ? '' : 'more text out than in'
})
)JS";

struct Engine {
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSObjectRef parse = nullptr;
    JSObjectRef check = nullptr;

    JSValueRef run(const std::string& script) {
        JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
        JSStringRelease(source);
        if (exception) fuzz::fail("the release-notes module does not load");
        return value;
    }

    Engine() {
        std::ifstream in(WB_RELEASE_NOTES_JS);
        std::ostringstream module;
        module << in.rdbuf();
        if (module.str().empty()) fuzz::fail("the transpiled release-notes module is missing");
        auto exports = run("(function () { var exports = {};\n" + module.str() + "\nreturn exports; })()");
        JSStringRef name = JSStringCreateWithUTF8CString("parseReleaseNotes");
        parse = JSValueToObject(context, JSObjectGetProperty(context, JSValueToObject(context, exports, nullptr), name, nullptr), nullptr);
        JSStringRelease(name);
        check = JSValueToObject(context, run(kCheck), nullptr);
        if (!parse || !JSObjectIsFunction(context, parse)) fuzz::fail("parseReleaseNotes is not exported");
        // Held from C++ memory, which the collector does not scan.
        JSValueProtect(context, parse);
        JSValueProtect(context, check);
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

// UTF-8 to UTF-16; false for text that is not valid UTF-8 (a manifest carrying it is refused before the page).
bool utf16(std::string_view s, std::u16string& out) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (n == 9 || i + n >= s.size() + (n == 0)) return false;
        char32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

// JavaScriptCore keeps its objects in heap memory the leak checker does not scan, so everything reachable only
// from there looks leaked. The collector owns that memory; -rss_limit_mb bounds it instead.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string body;
    if (!utf16(fuzz::text(data, size), body)) return 0;
    auto& e = engine();
    JSStringRef text = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(body.data()), body.size());
    JSValueRef argument = JSValueMakeString(e.context, text);
    JSStringRelease(text);
    JSValueProtect(e.context, argument);
    JSValueRef exception = nullptr;
    JSValueRef sections = JSObjectCallAsFunction(e.context, e.parse, nullptr, 1, &argument, &exception);
    fuzz::expect(exception == nullptr && sections != nullptr, "parseReleaseNotes does not throw");
    JSValueProtect(e.context, sections);
    JSValueRef args[] = {argument, sections};
    JSValueRef verdict = JSObjectCallAsFunction(e.context, e.check, nullptr, 2, args, &exception);
    fuzz::expect(exception == nullptr && verdict != nullptr, "the check runs");
    JSValueUnprotect(e.context, sections);
    JSValueUnprotect(e.context, argument);
    JSStringRef problem = JSValueToStringCopy(e.context, verdict, nullptr);
    std::string message(JSStringGetMaximumUTF8CStringSize(problem), '\0');
    message.resize(JSStringGetUTF8CString(problem, message.data(), message.size()) - 1);
    JSStringRelease(problem);
    if (!message.empty()) {
        std::fprintf(stderr, "release notes: %s\n", message.c_str());
        fuzz::fail("sections are trimmed lines of the notes");
    }
    static unsigned calls = 0;
    if (++calls % 1000 == 0) JSGarbageCollect(e.context);
    return 0;
}
