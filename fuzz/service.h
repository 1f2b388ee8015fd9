// The real service the service-side harnesses share: a TestService on SQLite, made once per process, with
// the standard cast of identities signed in. Its database lives in memory-backed storage when there is some
// (every commit is synchronous).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/test_service.h"

namespace fuzz {

inline wb::test::TestService& service() {
    static std::unique_ptr<wb::test::TestService> s = [] {
        if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        auto t = std::make_unique<wb::test::TestService>(wb::test::Backend::Sqlite);
        t->seedCast();
        return t;
    }();
    return *s;
}

}  // namespace fuzz
