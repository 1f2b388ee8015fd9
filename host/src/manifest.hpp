// The update manifest served at <update host>/download/console/latest.json.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PlatformPackage {
  std::string url;
  std::string signature;
};

struct Manifest {
  std::string version;
  std::string notes;
  std::optional<std::string> pub_date;  // the RFC 3339 text as published
  std::map<std::string, PlatformPackage> platforms;
};

struct UpdateOffer {
  std::string version;
  std::string date;  // pub_date text, "" when absent
  std::string body;  // release notes
  std::string current_version;
  PlatformPackage package;
};

bool is_rfc3339(std::string_view text);

// Throws ManifestError; a pub_date that does not parse gives "invalid value for `pub_date`".
Manifest parse_manifest(std::string_view json_text);

// The offer for this target, when the manifest's version is newer than `current`. A manifest without an entry
// for the target offers nothing.
std::optional<UpdateOffer> select_update(const Manifest& manifest, std::string_view target, std::string_view current);

}  // namespace host
