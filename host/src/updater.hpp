// The self-updater: reads the manifest, downloads the package with progress, checks its signature and replaces
// the installed executable. A package that fails any check is never written in place.
#pragma once

#include <map>
#include <string>

#include "http.hpp"
#include "manifest.hpp"
#include "ports.hpp"
#include "signature.hpp"

namespace host {

struct UpdaterSettings {
  std::string endpoint;
  PublicKey key;
  std::string current_version;
  std::string target;
  std::string executable;  // the installed executable that an update replaces
};

// Writes `bytes` next to `executable` and renames it over it, so the executable is either the old or the new
// file, never a mix. Throws std::runtime_error.
void replace_executable(const std::string& executable, const std::string& bytes);

class Updater : public UpdaterPort {
 public:
  Updater(UpdaterSettings settings, HttpClient& http);

  void check(Reply reply) override;
  void download(std::int64_t rid, Emit emit, Reply reply) override;
  void install(std::int64_t rid, Reply reply) override;
  void download_and_install(std::int64_t rid, Emit emit, Reply reply) override;

 private:
  struct Pending {
    UpdateOffer offer;
    std::string bytes;
    bool downloaded = false;
  };
  void fetch(std::int64_t rid, Emit emit, std::function<void(std::string error)> done);

  UpdaterSettings settings_;
  HttpClient& http_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t next_rid_ = 1;
  bool busy_ = false;
};

}  // namespace host
