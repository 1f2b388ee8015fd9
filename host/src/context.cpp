/*
 * Assembles the start-up context in one pass and throws at the first value that fails its check,
 * so a caller gets either a complete context or an exception. The version and entry page are
 * checked first, then the icons are read, the updater settings filled in, the service address
 * checked and the system facts gathered. The result points into the build settings and the icon
 * bytes, so both must outlive it.
 */
#include "context.hpp"

#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "semver.hpp"

namespace host {

namespace icons {
extern const std::string_view icon_32;
extern const std::string_view icon_128;
extern const std::string_view icon_128_2x;
}  // namespace icons

// The 24-byte minimum covers the 8-byte signature, a 4-byte chunk length, the "IHDR" tag, and 4
// bytes each for width and height. The returned Icon views the caller's bytes without copying
// them.
Icon read_png_icon(std::string_view png) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  if (png.size() < 24 || png.substr(0, 8) != signature || png.substr(12, 4) != "IHDR")
    throw std::runtime_error("图标不是 PNG 文件");
  auto be32 = [&](std::size_t at) {
    // Each byte goes through unsigned char because plain char may be signed: 00 00 00 80 must give
    // 128, not a negative number.
    return static_cast<int>((static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                            (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]));
  };
  return {png, be32(16), be32(20)};
}

namespace {
std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) throw std::runtime_error("无法确定程序路径");
  // readlink writes no terminating null, so the string is built from the returned length.
  return std::string(buffer, static_cast<std::size_t>(n));
}
}  // namespace

std::unique_ptr<Context> build_context(const BuildSettings& settings, AssetSpan span, const std::string& posix_locale) {
  // The initialisers are positional and must follow the field order of Context, with the asset
  // table fifth.
  auto ctx = std::make_unique<Context>(Context{{}, {}, &settings, {}, AssetTable(span), {}, {}});
  ctx->identity.version = settings.version;
  if (!SemVer::parse(ctx->identity.version)) throw std::runtime_error("版本号无效：" + std::string(settings.version));

  const AssetEntry* entry = ctx->assets.find("/index.html");
  if (!entry) throw std::runtime_error("资源表中没有 /index.html");
  AssetTable::decompress(*entry);  // throws when the entry page is damaged

  for (auto png : {icons::icon_32, icons::icon_128, icons::icon_128_2x}) ctx->icons.push_back(read_png_icon(png));

  if (!settings.update_endpoint.starts_with("https://") || !settings.update_endpoint.ends_with("/download/console/latest.json"))
    throw std::runtime_error("更新地址必须是以 /download/console/latest.json 结尾的 HTTPS 地址");
  if (settings.update_pubkey.size() != 152) throw std::runtime_error("更新公钥应为 152 个字符");
  ctx->updater.endpoint = std::string(settings.update_endpoint);
  ctx->updater.key = parse_public_key(settings.update_pubkey);
  ctx->updater.current_version = std::string(settings.version);
  ctx->updater.target = std::string(target_name());
  ctx->updater.executable = executable_path();

  if (!settings.service_url.starts_with("http://") && !settings.service_url.starts_with("https://"))
    throw std::runtime_error("服务地址无效：" + std::string(settings.service_url));

  ctx->os = read_os_info(posix_locale);
  return ctx;
}

}  // namespace host
