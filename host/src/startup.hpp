// The host's run routine: the start-up order, the context thread and the ways start-up fails.
#pragma once

#include <pthread.h>

#include "assets.hpp"
#include "shell.hpp"

namespace host {

struct RunOptions {
  AssetSpan (*assets)() = dist_assets;
  // Seam for the failure of the context thread.
  int (*create_thread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = pthread_create;
  const BuildSettings* settings = nullptr;  // default: build_settings()
  ShellHooks hooks;
};

// Returns only when the last window has closed (or restarts the process in place).
int run(const RunOptions& options = {});

}  // namespace host
