// The host's compiled-in configuration: identity, the main window, the service address and the updater.
// Nothing here is read from files, the command line or the environment at run time.
#pragma once

#include <string_view>

namespace host {

struct Identity {
  std::string_view product_name = "澄星号商工作台";
  std::string_view version;  // "0.0.1-alpha.1" in the shipped build
  std::string_view identifier = "vad.iv.uzivurev";
};

struct WindowConfig {
  std::string_view label = "main";
  std::string_view initial_page = "index.html";
  int width = 800;
  int height = 600;
  bool centered = true;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;  // the client shows the window once it has sized it
  bool decorations = true;
  bool focused = true;
};

// Values chosen at build time (CMake options); a test executable is built with its own set.
struct BuildSettings {
  std::string_view version;
  std::string_view service_url;      // where /api/v1 is forwarded, e.g. "http://127.0.0.1:8686"
  std::string_view update_endpoint;  // https://…/download/console/latest.json
  std::string_view update_pubkey;    // base64 of the two-line public key file
  std::string_view dev_server;       // "http://127.0.0.1:16520" in a development build, else empty
  bool developer_extras = false;
  bool web_sandbox = false;
  // Test executables only.
  std::string_view test_ca_file;  // trust this CA for the update server instead of the system store
};

const BuildSettings& build_settings();

// The updater's target name for this build, e.g. "linux-x86_64".
std::string_view target_name();

inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kDevServerOrigin = "http://127.0.0.1:16520";

}  // namespace host
