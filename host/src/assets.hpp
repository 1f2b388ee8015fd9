// The embedded asset table: the built client, compressed with brotli and compiled into the executable.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

struct AssetEntry {
  const char* path;          // absolute, e.g. "/index.html"
  const char* content_type;  // e.g. "text/javascript"
  const char* data;          // brotli-compressed bytes
  std::size_t packed_size;
  std::size_t size;          // original size
  const char* script_hash;   // "sha256-…" for scripts, otherwise nullptr (kept for a future content-security policy)
};

struct AssetSpan {
  const AssetEntry* begin;
  std::size_t count;
};

// Generated at build time (host/tools/embed); one per table linked into an executable.
AssetSpan dist_assets();

struct ServedAsset {
  std::string key;  // the entry that answered, e.g. "/index.html"
  std::string content_type;
  std::string bytes;
  bool fallback = false;  // no entry matched; the entry page was served instead
};

// Percent-decodes a URL path ("%E4%B8%AD" → "中"); malformed escapes stay as they are.
std::string percent_decode(std::string_view path);

class AssetTable {
 public:
  explicit AssetTable(AssetSpan span);

  std::size_t size() const { return by_path_.size(); }
  const AssetEntry* find(std::string_view absolute_path) const;
  std::vector<std::string> script_hashes() const;

  // The lookup for a request path (no query): decode, drop one "/", empty → index.html, then the path itself,
  // path + ".html", path + "/index.html", and finally the entry page.
  const AssetEntry* resolve(std::string_view request_path, bool* fell_back = nullptr) const;

  // resolve() + decompress. Throws std::runtime_error when an entry does not decompress.
  ServedAsset serve(std::string_view request_path) const;

  static std::string decompress(const AssetEntry& entry);

 private:
  std::unordered_map<std::string_view, const AssetEntry*> by_path_;
};

}  // namespace host
