/*
 * Names the platform chosen at compile time; an architecture without a branch stops the build.
 */
#include "config.hpp"

namespace host {

std::string_view target_name() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-x86";
#elif defined(__arm__)
  return "linux-arm";
#else
#error "unsupported architecture"
#endif
}

}  // namespace host
