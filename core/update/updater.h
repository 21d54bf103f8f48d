#pragma once
// The update client: asks the update endpoint whether a newer build exists, and on request
// downloads it, checks its minisign signature and puts it in place of the installed executable.
// Nothing happens unless asked: no check at start-up, no polling.
//
// The archive an update manifest names IS the new executable: one file, replaced whole. That
// keeps unpacking (and the paths an archive could smuggle in) out of the installer.
//
// Threading: an Updater lives on the core loop and its operations are called there. Transfers
// run on the network thread; signature checks and file work on the updater's own thread, one
// installation at a time. The HttpClient must outlive the Updater; destroying the Updater
// waits for a running installation's file work to finish.

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/base/json.h"
#include "core/base/result.h"
#include "core/net/http_client.h"
#include "core/update/manifest.h"

namespace orlavin::update {

// The time one archive download may take, connection included.
inline constexpr int kDownloadTimeoutMs = 15 * 60 * 1000;
// The largest archive accepted: far above a desktop executable, small enough to hold in memory
// while it is verified (the network thread refuses larger replies with the same bound).
inline constexpr std::size_t kMaxArchiveBytes = net::kMaxResponseBytes;

struct UpdaterSettings {
  // The manifest's address; "{{target}}" is replaced by targetName().
  std::string endpoint;
  // The minisign public key: base64 of the public-key file, or its key line.
  std::string publicKey;
  // The running build's version, compared against the manifest's.
  std::string currentVersion;
  // The file an installation replaces; the running executable when empty.
  std::filesystem::path executable;
  // The key of this build's entry in a manifest's "platforms".
  std::string platform = platformKey();
};

// An offered update, kept until closed.
struct UpdateOffer {
  std::int64_t rid = 0;
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json rawJson;
};

class Updater {
 public:
  Updater(net::HttpClient& http, UpdaterSettings settings);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The offer when the manifest's version is greater than the running one, nothing when it is
  // not. Failures carry the texts of manifest.h, or "update endpoint did not respond with a
  // successful status code" for a non-2xx reply.
  asio::awaitable<Result<std::optional<UpdateOffer>>> check();

  // Downloads the offer's archive, verifies it and replaces the executable. A failed download,
  // a signature that does not verify or a failed write leaves the executable as it was. An
  // unknown `rid` fails with not-found.
  asio::awaitable<Result<void>> downloadAndInstall(std::int64_t rid);

  // Forgets an offer; an unknown `rid` fails with not-found.
  Result<void> close(std::int64_t rid);

 private:
  struct Pending {
    std::string version;
    std::string url;
    std::string signature;
  };
  asio::awaitable<Result<void>> verifyAndReplace(std::string archive, std::string signature);

  net::HttpClient& http_;
  UpdaterSettings settings_;
  std::map<std::int64_t, Pending> offers_;
  std::int64_t nextRid_ = 1;
  asio::thread_pool files_{1};
};

inline constexpr std::string_view kBadStatusMessage = "update endpoint did not respond with a successful status code";

}  // namespace orlavin::update
