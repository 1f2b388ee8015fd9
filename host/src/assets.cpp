/*
 * Answers page requests from assets packed into the executable: the path is percent-decoded,
 * matched against an index keyed by absolute path, and the entry found is unpacked with brotli.
 * The index holds views and pointers into the generated table, not copies, so that table must
 * outlive it. Each serve unpacks the entry afresh.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <stdexcept>

namespace host {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must exist and be hex, or the "%" is copied and the scan moves on by one: "%41"
    // gives "A", while "%4" and "%zz" stay.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]);
      int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

AssetTable::AssetTable(AssetSpan span) {
  by_path_.reserve(span.count);
  for (std::size_t i = 0; i < span.count; ++i) by_path_.emplace(span.begin[i].path, &span.begin[i]);
}

const AssetEntry* AssetTable::find(std::string_view absolute_path) const {
  auto it = by_path_.find(absolute_path);
  return it == by_path_.end() ? nullptr : it->second;
}

std::vector<std::string> AssetTable::script_hashes() const {
  std::vector<std::string> out;
  for (auto& [_, entry] : by_path_)
    if (entry->script_hash) out.emplace_back(entry->script_hash);
  return out;
}

const AssetEntry* AssetTable::resolve(std::string_view request_path, bool* fell_back) const {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  if (fell_back) *fell_back = false;
  // Keys are absolute, so the candidate names get the "/" back. A name with ".." is simply not a key:
  // the table is flat data, there is no file system to leave.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"})
    if (auto* entry = find("/" + candidate)) return entry;
  // "/about" tries "/about", "/about.html" and "/about/index.html" before it gets here; a plain
  // "/" that finds the entry page is no fallback.
  if (fell_back) *fell_back = true;
  return find("/index.html");
}

std::string AssetTable::decompress(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written; a shorter result is
  // refused, since zeros would fill the rest.
  std::size_t decoded = entry.size;
  auto rc = BrotliDecoderDecompress(entry.packed_size, reinterpret_cast<const uint8_t*>(entry.data), &decoded,
                                    reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
    throw std::runtime_error(std::string("资源解压失败：") + entry.path);
  return out;
}

ServedAsset AssetTable::serve(std::string_view request_path) const {
  bool fell_back = false;
  const AssetEntry* entry = resolve(request_path, &fell_back);
  if (!entry) throw std::runtime_error("资源表中没有 /index.html");
  return ServedAsset{entry->path, entry->content_type, decompress(*entry), fell_back};
}

}  // namespace host
