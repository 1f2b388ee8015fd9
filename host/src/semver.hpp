// Semantic-version precedence, used to decide whether the manifest offers a newer build.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers

  static std::optional<SemVer> parse(std::string_view text);  // accepts one leading "v"/"V"; ignores "+build"
};

// <0, 0, >0 like strcmp, by semantic-version precedence ("0.0.1-alpha.1" < "0.0.1").
int compare(const SemVer& a, const SemVer& b);

}  // namespace host
