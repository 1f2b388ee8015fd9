/*
 * Turns the update manifest's JSON into checked data and decides whether it offers an update for
 * this machine. parse_manifest() rejects the whole document at the first bad field, so
 * select_update() works on a manifest whose version has already parsed. The signature text is
 * passed on as published.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

#include <regex>

#include "semver.hpp"

namespace host {

bool is_rfc3339(std::string_view text) {
  // The longest real date-time (nanoseconds and an offset) has 35 characters. Longer text never reaches the
  // regex, whose matcher recurses once per character and would run out of stack on a long fraction.
  if (text.size() > 64) return false;
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|([+-])(\d{2}):(\d{2}))$)");
  std::cmatch m;
  if (!std::regex_match(text.begin(), text.end(), m, pattern)) return false;
  // The pattern has already limited these groups to two or four digits, so stoi can neither fail
  // nor overflow.
  auto n = [&](int i) { return std::stoi(m[i].str()); };
  int year = n(1), month = n(2), day = n(3);
  if (month < 1 || month > 12 || day < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max_day = days[month - 1] + (month == 2 && leap ? 1 : 0);
  // Second 60 is accepted because RFC 3339 allows leap seconds.
  if (day > max_day || n(4) > 23 || n(5) > 59 || n(6) > 60) return false;
  // Group 9 is the offset's sign. With "Z" it is unmatched and groups 10 and 11 are empty, which
  // stoi would throw on.
  if (m[9].matched && (n(10) > 23 || n(11) > 59)) return false;
  return true;
}

Manifest parse_manifest(std::string_view json_text) {
  // With exceptions off, bad JSON comes back as a discarded value and is reported as a
  // ManifestError like the other faults.
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw ManifestError("更新清单不是有效的 JSON 对象");
  Manifest m;
  if (!doc.contains("version") || !doc["version"].is_string()) throw ManifestError("missing field `version`");
  m.version = doc["version"].get<std::string>();
  if (!SemVer::parse(m.version)) throw ManifestError("invalid value for `version`");
  // For notes and pub_date, null counts as absent.
  if (doc.contains("notes") && !doc["notes"].is_null()) {
    if (!doc["notes"].is_string()) throw ManifestError("invalid value for `notes`");
    m.notes = doc["notes"].get<std::string>();
  }
  if (doc.contains("pub_date") && !doc["pub_date"].is_null()) {
    if (!doc["pub_date"].is_string() || !is_rfc3339(doc["pub_date"].get<std::string>()))
      throw ManifestError("invalid value for `pub_date`");
    m.pub_date = doc["pub_date"].get<std::string>();
  }
  // A missing list is accepted and leaves the map empty, but null is an error here.
  if (doc.contains("platforms")) {
    if (!doc["platforms"].is_object()) throw ManifestError("invalid value for `platforms`");
    for (auto& [target, entry] : doc["platforms"].items()) {
      // One malformed entry rejects the manifest, even if it belongs to another target.
      if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
          !entry["signature"].is_string())
        throw ManifestError("invalid value for `platforms." + target + "`");
      m.platforms[target] = {entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
    }
  }
  return m;
}

std::optional<UpdateOffer> select_update(const Manifest& manifest, std::string_view target, std::string_view current) {
  auto offered = SemVer::parse(manifest.version);
  auto running = SemVer::parse(current);
  // Equal and older versions give no offer: 1.2.0 over 1.2.0 compares as 0. A running version that
  // does not parse gives none either.
  if (!offered || !running || compare(*offered, *running) <= 0) return std::nullopt;
  auto it = manifest.platforms.find(std::string(target));
  if (it == manifest.platforms.end()) return std::nullopt;
  return UpdateOffer{manifest.version, manifest.pub_date.value_or(""), manifest.notes, std::string(current),
                     it->second};
}

}  // namespace host
