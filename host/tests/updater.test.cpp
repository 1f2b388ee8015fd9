// The updater: manifests, target names, signatures made by the real minisign tool, and installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manifest.hpp"
#include "signature.hpp"
#include "updater.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode matters because the contents are compared and signed byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before anyone reads it. An existing file is overwritten.
void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Owns a fresh directory and removes it with everything in it on destruction. Pass it by
// reference: a copy would delete the shared directory when it goes out of scope.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "wb-updater-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the mutable buffer of a
    // local string.
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Signs `bytes` with the named test key through the minisign command line; returns the signature file text.
std::string minisign(const TempDir& dir, const std::string& bytes, const std::string& key, bool legacy = false,
                     const std::string& trusted = "timestamp:1 file:workbench") {
  // Each call reuses the same two file names in the directory, so the next call overwrites them.
  // The signature text is returned by value and stays usable afterwards.
  fs::path file = dir.path / "package";
  spit(file, bytes);
  // The trusted comment is put in single quotes because the default contains a space and must
  // reach the tool as one argument.
  std::string cmd = std::string(WB_MINISIGN) + " -S -s " + WB_TEST_KEYS + "/" + key + ".key -m " + file.string() +
                    " -x " + (dir.path / "package.minisig").string() + " -t '" + trusted + "'" + (legacy ? " -l" : "") +
                    " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return slurp(dir.path / "package.minisig");
}

// The default name matches the key that signs the acceptable packages, so a signature made with
// "other" must fail against it.
host::PublicKey test_key(const char* name = "update") {
  return host::parse_public_key(slurp(fs::path(WB_TEST_KEYS) / (std::string(name) + ".pub")));
}

// Lines count from zero. In a minisign signature file, 0 is the untrusted comment, 1 the
// signature, 2 the trusted comment and 3 the global signature. An index past the end replaces
// nothing.
std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::istringstream in(text);
  std::string out, l;
  for (int i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
  return out;
}

std::string line_of(const std::string& text, int index) {
  std::istringstream in(text);
  std::string l;
  for (int i = 0; std::getline(in, l); ++i)
    if (i == index) return l;
  return "";
}

TEST(PublicKey, AcceptsTheSettingFormAndTheKeyFile) {
  std::string file = slurp(fs::path(WB_TEST_KEYS) / "update.pub");
  std::string setting = host::base64_encode(file);
  // The setting is the base64 of the whole key file, comment line included; 152 characters stand
  // for 112 to 114 bytes.
  EXPECT_EQ(setting.size(), 152u);
  EXPECT_EQ(host::parse_public_key(setting).key, host::parse_public_key(file).key);
  // A key line decodes to 42 bytes: two for the algorithm, eight for the key id and 32 for the
  // key. The 42 x characters have the right length but the wrong algorithm, while the 41 E
  // characters are one byte short.
  for (const std::string& bad : {std::string(""), std::string("not base64!"), host::base64_encode("untrusted comment: x\n"),
                                 replace_line(file, 1, host::base64_encode(std::string(42, 'x'))),
                                 replace_line(file, 1, host::base64_encode(std::string(41, 'E')))})
    EXPECT_THROW(host::parse_public_key(bad), host::SignatureError) << bad;
}

TEST(Signature, PackagesSignedByMinisign) {
  TempDir dir;
  // The literal is split after \x7f because E is a hexadecimal digit too and would otherwise be
  // read as part of the escape.
  const std::string package = "\x7f" "ELF new build of the host\n" + std::string(100000, 'x');
  auto key = test_key();
  std::string prehashed = minisign(dir, package, "update");
  std::string legacy = minisign(dir, package, "update", true);
  // ED marks a pre-hashed signature and Ed a legacy one. The assertions make sure that the tool
  // really produced both kinds, since the cases below depend on the difference.
  ASSERT_TRUE(host::base64_decode(line_of(prehashed, 1)).starts_with("ED"));
  ASSERT_TRUE(host::base64_decode(line_of(legacy, 1)).starts_with("Ed"));

  // Good: both algorithms, as raw text and as the manifest's base64.
  for (const std::string& sig : {prehashed, legacy, host::base64_encode(prehashed), host::base64_encode(legacy)})
    EXPECT_NO_THROW(host::verify_signature(key, sig, package));

  std::string changed = package;
  // Flips one bit and keeps the length, so only the content can give the change away.
  changed[5000] ^= 1;
  std::string other = minisign(dir, package, "other");
  // The other key's signature with our key id written into it still fails on the signature itself.
  std::string other_raw = host::base64_decode(line_of(other, 1));
  std::string our_raw = host::base64_decode(line_of(prehashed, 1));
  // The decoded line holds the algorithm in bytes 0 and 1, the key id in bytes 2 to 9 and the
  // signature from byte 10 on.
  std::string forged_id = other_raw.substr(0, 2) + our_raw.substr(2, 8) + other_raw.substr(10);
  std::string wrong_alg = "Ex" + our_raw.substr(2);
  // A pre-hashed signature covers a hash of the package and a legacy one the package itself, so
  // changing the label alone makes the check run over the wrong message.
  std::string legacy_as_prehashed = "ED" + host::base64_decode(line_of(legacy, 1)).substr(2);

  struct Bad {
    const char* what;
    std::string signature;
    std::string message;
  };
  const Bad bad[] = {
      {"one byte changed", prehashed, changed},
      {"one byte changed (legacy)", legacy, changed},
      {"truncated package", prehashed, package.substr(0, package.size() - 1)},
      {"other key", other, package},
      {"other key, our key id", replace_line(other, 1, host::base64_encode(forged_id)), package},
      {"trusted comment changed", replace_line(prehashed, 2, "trusted comment: timestamp:2 file:workbench"), package},
      {"global signature of another file", replace_line(prehashed, 3, line_of(legacy, 3)), package},
      {"unknown algorithm", replace_line(prehashed, 1, host::base64_encode(wrong_alg)), package},
      {"legacy signature labelled pre-hashed", replace_line(legacy, 1, host::base64_encode(legacy_as_prehashed)), package},
      {"signature line truncated", replace_line(prehashed, 1, line_of(prehashed, 1).substr(0, 40)), package},
      {"two lines only", line_of(prehashed, 0) + "\n" + line_of(prehashed, 1) + "\n", package},
      {"empty", "", package},
      {"not a signature", host::base64_encode("hello"), package},
  };
  for (const auto& b : bad) EXPECT_THROW(host::verify_signature(key, b.signature, b.message), host::SignatureError) << b.what;
}

TEST(Manifest, FieldsAndErrors) {
  auto m = host::parse_manifest(R"({"version":"0.2.0","notes":"# 新功能\n- 批量导入","pub_date":"2026-12-01T08:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u.example/wb","signature":"c2ln"},"darwin-aarch64":{"url":"u","signature":"s"}}})");
  EXPECT_EQ(m.version, "0.2.0");
  EXPECT_EQ(m.notes, "# 新功能\n- 批量导入");
  EXPECT_EQ(m.pub_date, "2026-12-01T08:00:00Z");
  EXPECT_EQ(m.platforms.at("linux-x86_64").url, "https://u.example/wb");

  // The date is optional, and an empty platforms object is still a valid manifest.
  EXPECT_FALSE(host::parse_manifest(R"({"version":"0.2.0","platforms":{}})").pub_date);
  // Dates need a time and an offset with two-digit hours, and they are checked against the
  // calendar: month 13, 30 February and hour 25 are all refused.
  for (const char* date : {"2026-12-01", "yesterday", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                           "2026-12-01T25:00:00Z", "2026-12-01T08:00:00", "2026-12-01T08:00:00+8:00"}) {
    // Written as try and catch because the message is checked too, not just the exception type.
    try {
      host::parse_manifest(json{{"version", "0.2.0"}, {"pub_date", date}}.dump());
      ADD_FAILURE() << date << " was accepted";
    } catch (const host::ManifestError& e) {
      EXPECT_STREQ(e.what(), "invalid value for `pub_date`") << date;
    }
  }
  // Fractions, lower-case letters, a space as separator and negative offsets are accepted. 29
  // February passes because 2024 is a leap year. These manifests have no platforms key, so that
  // may be absent as well.
  for (const char* date : {"2026-12-01T08:00:00.123+08:00", "2024-02-29t00:00:00z", "2026-12-01 08:00:00-05:30"})
    EXPECT_NO_THROW(host::parse_manifest(json{{"version", "0.2.0"}, {"pub_date", date}}.dump())) << date;
  // The version must be a string that parses as a semantic version, platforms must be an object,
  // and each entry needs a signature beside its url.
  for (const char* doc : {"", "[]", "{}", R"({"version":2})", R"({"version":"soon"})",
                          R"({"version":"1.0.0","platforms":[]})", R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})"})
    EXPECT_THROW(host::parse_manifest(doc), host::ManifestError) << doc;
}

TEST(Manifest, OffersOnlyNewerVersionsForThisTarget) {
  // Goes through JSON text, so the selection is tested on what the parser really returns.
  auto manifest = [](const char* version) {
    return host::parse_manifest(json{{"version", version},
                                     {"notes", "n"},
                                     {"pub_date", "2026-12-01T08:00:00Z"},
                                     {"platforms", {{"linux-x86_64", {{"url", "https://u/x"}, {"signature", "s"}}}}}}
                                    .dump());
  };
  // A release is newer than its own pre-release, so 0.0.1 is offered to 0.0.1-alpha.1.
  auto offer = host::select_update(manifest("0.0.1"), "linux-x86_64", "0.0.1-alpha.1");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.0.1");
  EXPECT_EQ(offer->date, "2026-12-01T08:00:00Z");
  EXPECT_EQ(offer->current_version, "0.0.1-alpha.1");
  EXPECT_EQ(offer->package.url, "https://u/x");
  // The same version, an older one, and a newer one without a package for this target all give no
  // offer.
  EXPECT_FALSE(host::select_update(manifest("0.0.1-alpha.1"), "linux-x86_64", "0.0.1-alpha.1"));
  EXPECT_FALSE(host::select_update(manifest("0.0.1-alpha.0"), "linux-x86_64", "0.0.1-alpha.1"));
  EXPECT_FALSE(host::select_update(manifest("9.0.0"), "linux-aarch64", "0.0.1-alpha.1"));
}

// The update server lies outside the system: a fake answers the manifest and the package.
struct FakeServer : host::HttpClient {
  std::string manifest;
  std::string package;
  // When false, the download is announced without a length, as from a server that sends no
  // Content-Length.
  bool send_length = true;
  // Answers before returning, whatever the address, so the tests can read results straight after
  // the call without an event loop.
  void send(host::HttpRequest request, Done done) override {
    done(host::HttpResponse{200, "OK", {{"Content-Type", "application/json"}}, manifest}, "");
    requests.push_back(request.url);
  }
  // Keeps the order a download has: started once, then the chunks, then finished with the status.
  // For the 100019 bytes of new_build the chunks are 40000, 40000 and 20019 bytes.
  void stream(std::string url, Stream s) override {
    requests.push_back(url);
    s.started(send_length ? std::optional<std::uint64_t>(package.size()) : std::nullopt);
    for (std::size_t at = 0; at < package.size(); at += 40000) s.chunk(std::string_view(package).substr(at, 40000));
    s.finished(200, "");
  }
  // Addresses in the order they were recorded; an empty list proves that nothing was asked.
  std::vector<std::string> requests;
};

// Gives each test its own directory, server and installed "old build", so the executable's content
// afterwards tells whether an installation took place.
struct UpdaterFlow : ::testing::Test {
  TempDir dir;
  FakeServer server;
  fs::path exe;
  std::string new_build = "\x7f" "ELF version 0.0.2\n" + std::string(100000, 'n');

  void SetUp() override {
    exe = dir.path / "workbench";
    spit(exe, "old build");
    fs::permissions(exe, fs::perms(0755));
  }

  host::Updater make() {
    return host::Updater({"https://127.0.0.1/download/console/latest.json", test_key(), "0.0.1-alpha.1",
                          "linux-x86_64", exe.string()},
                         server);
  }

  // Serves new_build whatever the signature says, so the caller decides whether the two match. A
  // test may still alter server.package afterwards.
  void publish(const std::string& signature) {
    server.manifest = json{{"version", "0.0.2"},
                           {"notes", "# 修复\n- 登录"},
                           {"pub_date", "2026-12-01T08:00:00Z"},
                           {"platforms", {{"linux-x86_64", {{"url", "https://127.0.0.1/wb"}, {"signature", host::base64_encode(signature)}}}}}}
                          .dump();
    server.package = new_build;
  }

  // Runs check and then download_and_install, linked by the rid that check returns. The callbacks
  // write to locals and to result, which works because the fake server answers synchronously.
  std::vector<json> install(host::Updater& updater, host::Result& result) {
    host::Result checked = host::Result::failure("");
    updater.check([&](host::Result r) { checked = r; });
    // These must be EXPECT checks, since the ASSERT forms cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(checked.ok) << checked.error;
    EXPECT_EQ(checked.value["version"], "0.0.2");
    EXPECT_EQ(checked.value["currentVersion"], "0.0.1-alpha.1");
    EXPECT_EQ(checked.value["body"], "# 修复\n- 登录");
    std::vector<json> events;
    updater.download_and_install(checked.value["rid"].get<std::int64_t>(), [&](const json& e) { events.push_back(e); },
                                 [&](host::Result r) { result = r; });
    return events;
  }
};

TEST_F(UpdaterFlow, VerifiedPackageReplacesTheExecutable) {
  publish(minisign(dir, new_build, "update"));
  auto updater = make();
  // Starts as the opposite of the expected outcome, so a callback that never runs fails the test.
  host::Result result = host::Result::failure("");
  auto events = install(updater, result);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(slurp(exe), new_build);
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // Guards the front, back and index accesses below; at least two Progress events must lie between
  // Started and Finished.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", new_build.size()}}}}));
  std::size_t total = 0;
  // Skips the first and last event. Adding to i instead of subtracting from size() avoids unsigned
  // wrap-around.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    total += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, new_build.size());
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  // A temporary file left over from the installation would show up as a fourth entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 3);  // exe, package, .minisig
}

TEST_F(UpdaterFlow, TamperedOrForeignPackagesAreNeverInstalled) {
  for (const char* what : {"tampered", "other key"}) {
    // Wrapping the literal in std::string compares text; two char pointers would compare
    // addresses.
    publish(minisign(dir, new_build, what == std::string("other key") ? "other" : "update"));
    // The byte changes after signing, so the signature is genuine but belongs to other content.
    if (what == std::string("tampered")) server.package[100] ^= 1;
    auto updater = make();
    // Starts as success, so the failure has to come from the updater itself.
    host::Result result = host::Result::success();
    install(updater, result);
    EXPECT_FALSE(result.ok) << what;
    EXPECT_EQ(slurp(exe), "old build") << what;
    for (auto& e : fs::directory_iterator(dir.path))
      EXPECT_EQ(e.path().filename().string().find(".update-"), std::string::npos) << "left behind " << e.path();
  }
}

TEST_F(UpdaterFlow, UnknownLengthStillDownloads) {
  publish(minisign(dir, new_build, "update"));
  server.send_length = false;
  auto updater = make();
  host::Result result = host::Result::failure("");
  auto events = install(updater, result);
  EXPECT_TRUE(result.ok) << result.error;
  // An unknown length is reported as null rather than zero.
  EXPECT_EQ(events.front()["data"]["contentLength"], nullptr);
}

TEST_F(UpdaterFlow, APlaceholderAddressIsNeverAsked) {
  publish(minisign(dir, new_build, "update"));
  // Built by hand because make() uses an address that is asked. A newer, correctly signed version
  // is ready on the server, so only the address can stop the update.
  host::Updater updater({"https://update.workbench.example/download/console/latest.json", test_key(), "0.0.1-alpha.1",
                         "linux-x86_64", exe.string()},
                        server);
  host::Result checked = host::Result::failure("");
  updater.check([&](host::Result r) { checked = r; });
  // A placeholder is no error: check succeeds with null, as there is nothing to offer.
  EXPECT_TRUE(checked.ok);
  EXPECT_TRUE(checked.value.is_null()) << checked.value.dump();
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(UpdaterFlow, InstallWithoutDownloadAndUnknownHandlesFail) {
  publish(minisign(dir, new_build, "update"));
  auto updater = make();
  host::Result result = host::Result::success();
  // No check or download has taken place on this updater, so no handle is valid yet.
  updater.install(1, [&](host::Result r) { result = r; });
  EXPECT_FALSE(result.ok);
  updater.download_and_install(77, [](const json&) {}, [&](host::Result r) { result = r; });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(slurp(exe), "old build");
}

}  // namespace
