/*
 * Drives the Updater end to end against the reference cloud process, which serves a temporary
 * updates folder holding a manifest and archives. Set-up makes two minisign key pairs and writes a
 * shell-script build as the installed executable in a folder of its own. Each test serves a
 * manifest and archives signed by a chosen key, then runs check and downloadAndInstall through the
 * client harness. It then inspects the install folder's names, modes and contents. The cases cover
 * version comparison, offer fields, manifest error texts, rejected signatures, a replaced
 * executable with its backup, symlinks, a write that fails part way, and closed handles.
 */
#include "core/update/updater.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/api/test_cloud.h"
#include "core/base/test_dir.h"
#include "core/net/test_harness.h"
#include "core/update/update_test_keys.h"

namespace orlavin::update {
namespace {

namespace fs = std::filesystem;
using testing::TestKeyPair;

// Both builds are small scripts, so reading the installed file back shows exactly which build is
// in place.
constexpr std::string_view kOldBuild = "#!/bin/sh\necho 'installed build 0.2.1'\n";
constexpr std::string_view kNewBuild = "#!/bin/sh\necho 'new build 0.3.0'\n";

// The reference cloud serves the update folder; the updater is pointed at it as a release
// would be, and installs into a stand-in executable in a folder of its own.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(updates / "latest");
    fs::create_directories(updates / "archives");
    fs::create_directories(installed.parent_path());
    release = TestKeyPair::make(dir.path(), "test-release");
    other = TestKeyPair::make(dir.path(), "test-other");
    std::ofstream(installed, std::ios::binary) << kOldBuild;
    fs::permissions(installed, fs::perms(0755));
    // The skip comes after the keys and the old build exist but before the Updater is made, so a
    // skipped test never uses a half-built fixture.
    if (cloud.origin().empty()) GTEST_SKIP() << "the reference cloud was not built";
    updater = std::make_unique<Updater>(h.client, settings());
  }

  UpdaterSettings settings() {
    // The key is given as base64 of the whole public-key file, one of the two forms the settings
    // accept, and the platform matches the manifest's "linux-x86_64" entry.
    return UpdaterSettings{cloud.origin() + "/desktop/latest/{{target}}.json", testing::base64(release.publicFileText()),
                           "0.2.1", installed, "linux-x86_64"};
  }

  void serveManifest(const std::string& text) { std::ofstream(updates / "latest" / "linux.json", std::ios::binary) << text; }

  // An archive in the update folder and its signature by `signer`.
  std::string serveArchive(std::string_view bytes, const TestKeyPair& signer, const std::string& name = "orlavin-0.3.0") {
    const auto path = updates / "archives" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    // Returns the text of the .minisig file, which sign deletes before re-signing, so a stale
    // signature is never read back.
    return signer.sign(path);
  }

  // The second platform points to an unreachable address, so an offer that works proves only the
  // linux-x86_64 entry was used.
  std::string manifest(const std::string& version, const std::string& signature, const std::string& archive = "orlavin-0.3.0") {
    nlohmann::json m = {{"version", version},
                        {"notes", "Faster page turns.\nFixes:\n  - the lost bookmark"},
                        {"pub_date", "2026-12-01T10:00:00Z"},
                        {"platforms",
                         {{"linux-x86_64", {{"url", cloud.origin() + "/desktop/archives/" + archive}, {"signature", signature}}},
                          {"darwin-aarch64", {{"url", "https://elsewhere.invalid/x"}, {"signature", "x"}}}}}};
    return m.dump();
  }

  Result<std::optional<UpdateOffer>> check() { return h.run(updater->check()); }
  Result<void> install(std::int64_t rid) { return h.run(updater->downloadAndInstall(rid)); }

  // Everything in the install folder: names, bytes and modes.
  std::set<std::string> installFolder() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(installed.parent_path()))
      out.insert(entry.path().filename().string() + " " + std::to_string(static_cast<int>(fs::status(entry).permissions())) +
                 " " + testing::readText(entry.path()));
    return out;
  }

  TestDir dir;
  fs::path updates = dir.path() / "updates";
  fs::path installed = dir.path() / "bin" / "orlavin";
  api::testing::CloudProcess cloud{dir.path(), {"--updates", updates.string()}};
  TestKeyPair release, other;
  net::testing::ClientHarness h;
  std::unique_ptr<Updater> updater;
};

TEST_F(UpdaterTest, TheSameOrALowerVersionOffersNothing) {
  const std::string signature = serveArchive(kNewBuild, release);
  // Build metadata gives "0.2.1+rebuild.2" the same precedence as 0.2.1, and a prerelease such as
  // "0.2.1-rc.9" ranks below it, so neither counts as newer.
  for (const char* version : {"0.2.1", "0.2.1+rebuild.2", "0.2.1-rc.9", "0.2.0", "0.1.99"}) {
    SCOPED_TRACE(version);
    serveManifest(manifest(version, signature));
    auto offer = check();
    ASSERT_TRUE(offer.ok()) << offer.error().message;
    EXPECT_FALSE(offer->has_value());
  }
}

TEST_F(UpdaterTest, ANewerVersionIsOfferedWithItsNotesAsWritten) {
  const std::string signature = serveArchive(kNewBuild, release);
  const std::string text = manifest("0.3.0-beta.1", signature);
  serveManifest(text);
  auto offer = check();
  ASSERT_TRUE(offer.ok()) << offer.error().message;
  ASSERT_TRUE(offer->has_value());
  const UpdateOffer& o = **offer;
  EXPECT_EQ(o.currentVersion, "0.2.1");
  EXPECT_EQ(o.version, "0.3.0-beta.1");
  EXPECT_EQ(o.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(o.body, "Faster page turns.\nFixes:\n  - the lost bookmark");
  EXPECT_EQ(o.rawJson, nlohmann::json::parse(text));
  // The manifest is public: it goes without any of the cloud's headers.
  EXPECT_TRUE(h.server.requests().empty());

  // A manifest for one platform carries the address and signature at its top level; each
  // check opens a handle of its own.
  serveManifest(nlohmann::json{{"version", "1.0.0"},
                               {"url", cloud.origin() + "/desktop/archives/orlavin-0.3.0"},
                               {"signature", signature}}
                    .dump());
  auto single = check();
  ASSERT_TRUE(single.ok()) << single.error().message;
  ASSERT_TRUE(single->has_value());
  // Every successful check issues a new id, even when an earlier offer is still open.
  EXPECT_NE((*single)->rid, o.rid);
  EXPECT_FALSE((*single)->body.has_value());
  // The signature here is the raw .minisig text; another test passes it base64-encoded, so both
  // forms reach the verifier.
  ASSERT_TRUE(install((*single)->rid).ok());
  EXPECT_EQ(testing::readText(installed), kNewBuild);
}

TEST_F(UpdaterTest, AManifestThatCannotBeUsedFailsWithItsOwnText) {
  const std::string url = cloud.origin() + "/desktop/archives/orlavin-0.3.0";
  const struct {
    std::string manifest;
    std::string message;
  } cases[] = {
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})", std::string(kMissingUrlMessage)},
      {R"({"version":"0.3.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})", std::string(kMissingUrlMessage)},
      {R"({"version":"0.3.0","signature":"s"})", std::string(kMissingUrlMessage)},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":")" + url + R"("}}})", std::string(kMissingSignatureMessage)},
      {R"({"version":"0.3.0","url":")" + url + R"(","signature":""})", std::string(kMissingSignatureMessage)},
      {"<html>502 Bad Gateway</html>", std::string(kInvalidReleaseMessage)},
      {R"({"version":"latest","url":"u","signature":"s"})", std::string(kInvalidReleaseMessage)},
      {R"({"url":"u","signature":"s"})", std::string(kInvalidReleaseMessage)},
      {R"({"version":"0.3.0","notes":["a"],"url":"u","signature":"s"})", std::string(kInvalidReleaseMessage)},
      {R"(["0.3.0"])", std::string(kInvalidReleaseMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    serveManifest(c.manifest);
    auto offer = check();
    ASSERT_FALSE(offer.ok());
    EXPECT_EQ(offer.error().message, c.message);
  }
  // No manifest for this target: the endpoint answers 404.
  fs::remove(updates / "latest" / "linux.json");
  auto missing = check();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "update endpoint did not respond with a successful status code");
  // A non-2xx reply keeps its HTTP status in the error beside the fixed message.
  EXPECT_EQ(missing.error().status, 404);
}

TEST_F(UpdaterTest, AnUpdateThatDoesNotVerifyLeavesTheInstalledExecutableAsItWas) {
  const auto before = installFolder();
  const std::string good = serveArchive(kNewBuild, release);
  const struct {
    std::string name;
    std::string signature;
    std::string archive;
    std::string message;
  } cases[] = {
      {"signed by another key", serveArchive(kNewBuild, other, "by-other"), "by-other", "signed with key"},
      {"archive changed after signing", good, "changed", "does not verify against the public key"},
      {"signature unreadable", "untrusted comment: x\nnot base64\n", "orlavin-0.3.0", "signature cannot be read"},
      {"archive missing", good, "no-such-archive", "could not be downloaded: HTTP 404"},
  };
  // The "changed" archive is the new build with extra bytes appended, so the good signature no
  // longer matches it.
  std::ofstream(updates / "archives" / "changed", std::ios::binary) << kNewBuild << "tampered";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serveManifest(manifest("0.3.0", c.signature, c.archive));
    auto offer = check();
    ASSERT_TRUE(offer.ok() && offer->has_value());
    auto installedResult = install((*offer)->rid);
    ASSERT_FALSE(installedResult.ok());
    EXPECT_NE(installedResult.error().message.find(c.message), std::string::npos) << installedResult.error().message;
    // Each rejected case must leave every name, mode and byte in the install folder exactly as it
    // was before the first case.
    EXPECT_EQ(installFolder(), before);
  }
}

TEST_F(UpdaterTest, AGoodSignatureReplacesTheExecutableAndKeepsTheOldOneBeside) {
  serveManifest(manifest("0.3.0", testing::base64(serveArchive(kNewBuild, release))));
  auto offer = check();
  ASSERT_TRUE(offer.ok() && offer->has_value());
  // The old file is narrowed to 0700, yet the check below expects 0755 on the new one.
  fs::permissions(installed, fs::perms(0700));
  auto done = install((*offer)->rid);
  ASSERT_TRUE(done.ok()) << done.error().message;

  EXPECT_EQ(testing::readText(installed), kNewBuild);
  struct stat st {};
  ASSERT_EQ(::stat(installed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The previous build is kept beside the executable under the same name with ".old" added.
  EXPECT_EQ(testing::readText(installed.string() + ".old"), kOldBuild);
  // Nothing else is left in the folder: no temporary file, no second link.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(installed.parent_path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"orlavin", "orlavin.old"}));
}

TEST_F(UpdaterTest, ALinkToTheExecutableStaysALinkToTheNewOne) {
  const fs::path link = dir.path() / "on-path" / "orlavin";
  fs::create_directories(link.parent_path());
  // The link lives in a different folder and is what the settings name as the executable.
  fs::create_symlink(installed, link);
  auto viaLink = settings();
  viaLink.executable = link;
  updater = std::make_unique<Updater>(h.client, viaLink);
  serveManifest(manifest("0.3.0", serveArchive(kNewBuild, release)));
  auto offer = check();
  ASSERT_TRUE(offer.ok() && offer->has_value());
  ASSERT_TRUE(install((*offer)->rid).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::readText(link), kNewBuild);
  // The backup sits beside the real file, not beside the link, and the link itself is still a link
  // that reads the new build.
  EXPECT_EQ(testing::readText(installed.string() + ".old"), kOldBuild);
}

TEST_F(UpdaterTest, AWriteThatFailsHalfwayLeavesTheFolderAsItWas) {
  // 64 KiB against the 4096-byte limit set below, so the write of the new file must fail part way.
  const std::string big(64 * 1024, 'x');
  serveManifest(manifest("0.3.0", serveArchive(big, release)));
  auto offer = check();
  ASSERT_TRUE(offer.ok() && offer->has_value());
  const auto before = installFolder();

  // A file-size limit below the archive's size makes the write fail part way (EFBIG).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Without ignoring SIGXFSZ, going over the file-size limit would kill the test process instead
  // of making the write return an error.
  auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = install((*offer)->rid);
  // The limit and the handler are restored before any assertion, because a failing ASSERT returns
  // early and would leave them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("could not be installed"), std::string::npos) << result.error().message;
  EXPECT_EQ(installFolder(), before);
}

TEST_F(UpdaterTest, AClosedOrUnknownHandleIsRefused) {
  serveManifest(manifest("0.3.0", serveArchive(kNewBuild, release)));
  auto offer = check();
  ASSERT_TRUE(offer.ok() && offer->has_value());
  const auto rid = (*offer)->rid;
  ASSERT_TRUE(updater->close(rid).ok());
  // Closing twice, installing a closed offer and closing an id never issued must all fail with
  // NotFound.
  for (auto result : {updater->close(rid), install(rid), updater->close(rid + 100)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ErrorCode::NotFound);
    EXPECT_NE(result.error().message.find("no update with resource id"), std::string::npos);
  }
  // The refused install must not have touched the executable.
  EXPECT_EQ(testing::readText(installed), kOldBuild);
}

}  // namespace
}  // namespace orlavin::update
