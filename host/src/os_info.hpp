// Facts about the operating system, for the page's read-only record and the os.* commands.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace host {

struct OsInfo {
  std::string eol = "\n";
  std::string os_type = "linux";
  std::string platform = "linux";
  std::string family = "unix";
  std::string version;  // VERSION_ID of /etc/os-release, else the kernel release
  std::string arch;     // "x86_64", "aarch64", …
  std::string exe_extension;
  std::string locale;  // BCP-47, e.g. "zh-CN"
};

// `os_release` is the text of /etc/os-release ("" when unreadable); `posix_locale` e.g. "zh_CN.UTF-8".
OsInfo make_os_info(const std::string& os_release, const std::string& kernel_release, const std::string& machine,
                    const std::string& posix_locale);
OsInfo read_os_info(const std::string& posix_locale);

// The record the page sees as window.__CX_OS__ (without the locale, which is a command).
nlohmann::json os_record(const OsInfo& info);

}  // namespace host
