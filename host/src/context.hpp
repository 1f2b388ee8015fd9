// The application context: everything the host settles before it opens its window. Built on the start-up
// thread; any failure here ends the process before a window exists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "config.hpp"
#include "os_info.hpp"
#include "updater.hpp"

namespace host {

struct Icon {
  std::string_view png;
  int width = 0, height = 0;
};

struct Context {
  Identity identity;
  WindowConfig window;
  const BuildSettings* settings = nullptr;
  UpdaterSettings updater;
  AssetTable assets;
  std::vector<Icon> icons;
  OsInfo os;
};

// Throws std::runtime_error with the reason.
std::unique_ptr<Context> build_context(const BuildSettings& settings, AssetSpan assets, const std::string& posix_locale);

// Width and height from a PNG's header; throws std::runtime_error when the bytes are not a PNG.
Icon read_png_icon(std::string_view png);

}  // namespace host
