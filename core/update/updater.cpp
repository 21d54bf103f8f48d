/*
 * Answers whether a newer build exists and, on request, installs it. check fetches the manifest
 * without the session header, parses it for the configured platform, compares its version with the
 * running one and, only when it is strictly newer, records a Pending entry under a fresh rid.
 * downloadAndInstall looks that entry up, fetches the archive and hands its bytes and signature to
 * verifyAndReplace. verifyAndReplace parses the key, verifies and swaps the executable on the
 * single-thread files_ pool, then resumes the caller with the result. close forgets an entry, and
 * the destructor waits for the pool.
 */
#include "core/update/updater.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "core/log/log_facility.h"
#include "core/update/executable_swap.h"
#include "core/update/minisign.h"

namespace orlavin::update {

namespace {

Error unknownOffer(std::int64_t rid) {
  return Error::of(ErrorCode::NotFound, "no update with resource id " + std::to_string(rid) + " is open");
}

Error downloadFailure(const std::string& why) {
  return Error::of(ErrorCode::Unavailable, "the update could not be downloaded: " + why);
}

}  // namespace

Updater::Updater(net::HttpClient& http, UpdaterSettings settings) : http_(http), settings_(std::move(settings)) {}

// Stopping and then joining blocks until the pool's one thread has returned, so no file work is
// still running once the Updater's members are gone.
Updater::~Updater() {
  files_.stop();
  files_.join();
}

asio::awaitable<Result<std::optional<UpdateOffer>>> Updater::check() {
  const std::string address = manifestAddress(settings_.endpoint, targetName());
  net::FetchInit init;
  init.headers["Accept"] = "application/json";
  net::FetchOptions options;
  // The manifest is public: even on the cloud's origin it goes without the session.
  options.session = net::SessionHeader::Omit;
  auto fetch = http_.fetchWithTimeout(address, std::move(init), std::move(options));
  auto reply = co_await std::move(fetch);
  if (!reply.ok()) co_return reply.takeError();
  if (!reply->ok()) {
    log::warn("the update endpoint answered " + std::to_string(reply->status));
    co_return Error::http(reply->status, "", std::string(kBadStatusMessage));
  }
  auto manifest = parseManifest(reply->body, settings_.platform);
  if (!manifest.ok()) co_return manifest.takeError();

  auto running = parseSemVer(settings_.currentVersion);
  if (!running) co_return Error::of(ErrorCode::Internal, "the running version " + settings_.currentVersion + " is not a semantic version");
  // Only a strictly greater version is offered; an equal or lower one returns an empty optional
  // and records no entry.
  if (!(manifest->version > *running)) co_return std::optional<UpdateOffer>{};

  // Ids start at 1 and only grow, so a closed or never-issued id can never match a later offer.
  const std::int64_t rid = nextRid_++;
  offers_[rid] = Pending{manifest->versionText, manifest->url, manifest->signature};
  log::info("version " + manifest->versionText + " is offered (running " + settings_.currentVersion + ")");
  co_return std::optional<UpdateOffer>{UpdateOffer{rid, settings_.currentVersion, manifest->versionText, manifest->pubDate,
                                                   manifest->notes, std::move(manifest->raw)}};
}

asio::awaitable<Result<void>> Updater::downloadAndInstall(std::int64_t rid) {
  auto it = offers_.find(rid);
  if (it == offers_.end()) co_return unknownOffer(rid);
  // A copy and not a reference, because close may erase this entry while the fetch below is
  // suspended.
  const Pending offer = it->second;  // the offer may be closed while the download runs

  net::FetchOptions options;
  options.timeoutMs = kDownloadTimeoutMs;
  options.session = net::SessionHeader::Omit;
  auto fetch = http_.fetchWithTimeout(offer.url, net::FetchInit{}, std::move(options));
  auto reply = co_await std::move(fetch);
  if (!reply.ok()) co_return downloadFailure(reply.error().message);
  if (!reply->ok()) co_return downloadFailure("HTTP " + std::to_string(reply->status) + " from " + offer.url);
  // Both bounds are checked on the complete reply: an oversized body or an empty one fails before
  // any verification or file work starts.
  if (reply->body.size() > kMaxArchiveBytes) co_return downloadFailure("the archive is larger than the limit");
  if (reply->body.empty()) co_return downloadFailure("the archive is empty");

  auto install = verifyAndReplace(std::move(reply->body), offer.signature);
  auto installed = co_await std::move(install);
  if (!installed.ok()) {
    log::warn("version " + offer.version + " was not installed: " + installed.error().message);
    co_return installed;
  }
  log::info("version " + offer.version + " is installed; it runs from the next start");
  co_return success();
}

asio::awaitable<Result<void>> Updater::verifyAndReplace(std::string archive, std::string signatureText) {
  // The lambda holds its own copies of the settings, archive and signature and does not capture
  // this, so the pool thread never touches the Updater's members.
  auto work = [settings = settings_, archive = std::move(archive),
               signatureText = std::move(signatureText)]() -> asio::awaitable<Result<void>> {
    // An unreadable configured key fails before the signature is looked at; each ORLAVIN_CO_TRY
    // returns its error from the lambda at once.
    ORLAVIN_CO_TRY(auto key, parsePublicKey(settings.publicKey));
    ORLAVIN_CO_TRY(auto signature, parseSignature(signatureText));
    auto verified = verify(key, signature, archive);
    if (!verified.ok()) co_return verified;
    std::filesystem::path target = settings.executable;
    // With no executable configured, the target is resolved only on the file thread, just before
    // the swap.
    if (target.empty()) {
      ORLAVIN_CO_TRY(target, runningExecutable());
    }
    co_return replaceExecutable(target, archive);
  };
  // Hashing hundreds of megabytes and writing them out would stall the loop: the updater's own
  // thread does it, and the result comes back here.
  auto onFiles = asio::co_spawn(files_, std::move(work), asio::use_awaitable);
  co_return co_await std::move(onFiles);
}

Result<void> Updater::close(std::int64_t rid) {
  // erase returns the number of entries removed, so zero means the rid was never issued or is
  // already closed.
  if (offers_.erase(rid) == 0) return unknownOffer(rid);
  return success();
}

}  // namespace orlavin::update
