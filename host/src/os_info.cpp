/*
 * Builds the operating system record from the os-release text, uname and the locale.
 * read_os_info() gathers the inputs and make_os_info() does the deciding without touching the
 * system, so it can be run on any text.
 */
#include "os_info.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "policy.hpp"

namespace host {

OsInfo make_os_info(const std::string& os_release, const std::string& kernel_release, const std::string& machine,
                    const std::string& posix_locale) {
  OsInfo info;
  std::istringstream lines(os_release);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    // 11 is the length of "VERSION_ID=".
    std::string value = line.substr(11);
    // Only a matching pair of quotes is removed: "24.04" in quotes becomes 24.04, while a lone
    // quote stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    info.version = value;
  }
  if (info.version.empty()) info.version = kernel_release;
  // Brings other names for the same processors to the ones used here; unknown names pass
  // unchanged.
  info.arch = machine == "amd64" ? "x86_64" : machine == "arm64" ? "aarch64" : machine;
  info.locale = bcp47_locale(posix_locale);
  return info;
}

OsInfo read_os_info(const std::string& posix_locale) {
  std::ifstream in("/etc/os-release");
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // Zeroed, so a failing uname leaves empty strings.
  utsname u{};
  uname(&u);
  return make_os_info(text.str(), u.release, u.machine, posix_locale);
}

nlohmann::json os_record(const OsInfo& info) {
  return {{"eol", info.eol},         {"os_type", info.os_type}, {"platform", info.platform},
          {"family", info.family},   {"version", info.version}, {"arch", info.arch},
          {"exe_extension", info.exe_extension}};
}

}  // namespace host
