// How start-up fails: the context thread cannot be made, or the context cannot be built.
#include <gtest/gtest.h>

#include "startup.hpp"

namespace {

// Has the signature of pthread_create and, like it, reports the error as its return value rather
// than through errno.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(StartupDeathTest, NoContextThreadAborts) {
  // The threadsafe style runs the test binary again for the child instead of continuing from a
  // bare fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  host::RunOptions options;
  options.create_thread = refuse_thread;
  EXPECT_DEATH(host::run(options), "unable to create thread with 8MiB stack");
}

TEST(StartupDeathTest, BrokenContextExitsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    host::BuildSettings settings;
  };
  host::BuildSettings good = host::build_settings();
  // Each copy breaks a single setting, so a failure can be traced to that setting.
  host::BuildSettings bad_key = good, bad_endpoint = good, bad_version = good;
  bad_key.update_pubkey = "AAAA";
  bad_endpoint.update_endpoint = "http://127.0.0.1/download/console/latest.json";
  bad_version.version = "one";
  for (const auto& c : {Case{"public key", bad_key}, Case{"endpoint", bad_endpoint}, Case{"version", bad_version}}) {
    host::RunOptions options;
    // Only a pointer is handed over; the case outlives the run call inside this loop body.
    options.settings = &c.settings;
    EXPECT_EXIT(host::run(options), ::testing::ExitedWithCode(101),
                "^error: the generated application context failed during creation: .+\n$")
        << c.what;
  }
  host::RunOptions no_entry_page;
  // An empty asset list leaves no index.html to find, and the message must name it.
  no_entry_page.assets = [] { return host::AssetSpan{nullptr, 0}; };
  EXPECT_EXIT(host::run(no_entry_page), ::testing::ExitedWithCode(101), "failed during creation: .*index.html");
}

}  // namespace
