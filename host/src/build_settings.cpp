// Compiled once per executable with that executable's WB_* definitions (see host/CMakeLists.txt).
#include "config.hpp"

#ifndef WB_VERSION
#error "WB_VERSION must be defined"
#endif

namespace host {

const BuildSettings& build_settings() {
  static const BuildSettings settings{
      .version = WB_VERSION,
      .service_url = WB_SERVICE_URL,
      .update_endpoint = WB_UPDATE_ENDPOINT,
      .update_pubkey = WB_UPDATE_PUBKEY,
      .dev_server = WB_DEV_SERVER,
      .developer_extras = WB_DEVELOPER_EXTRAS != 0,
      .web_sandbox = WB_WEB_SANDBOX != 0,
      .test_ca_file = WB_TEST_CA_FILE,
  };
  return settings;
}

}  // namespace host
