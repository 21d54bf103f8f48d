/*
 * Keeps the process-wide table of files the user chose. grant resolves a path to its canonical
 * regular file and stores a copy under a fresh random token. find copies a record out by token,
 * and revoke drops it. All three lock one mutex. An age index keyed by a rising counter lets grant
 * evict the oldest record once the table holds kMaxGrants.
 */
#include "core/library/file_grants.h"
#include "core/base/json_text.h"

#include <sodium.h>

#include <system_error>


namespace orlavin::library {

namespace {

// Builds the token from 16 random bytes as 32 hex digits after "file_". randombytes_buf needs
// libsodium initialised, which grant checks just before calling this.
std::string randomToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return "file_" + std::string(hex);
}

}  // namespace

FileGrants& FileGrants::instance() {
  static FileGrants grants;
  return grants;
}

std::optional<GrantedFile> FileGrants::grant(const std::filesystem::path& file, std::optional<std::string> displayName) {
  std::error_code ec;
  // canonical fails on a missing file and resolves links, so the stored path names the real file;
  // the regular-file test then rejects directories and devices.
  const auto canonical = std::filesystem::canonical(file, ec);
  if (ec || !std::filesystem::is_regular_file(canonical, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(canonical, ec);
  if (ec) return std::nullopt;
  if (sodium_init() < 0) return std::nullopt;
  // The fallback display name comes from `file` as given, not from the canonical path, so a link
  // shows its own name.
  std::string name = displayName ? validUtf8(*displayName) : displayFileName(file);
  GrantedFile granted{randomToken(), canonical, std::move(name), size};
  std::lock_guard lock(mutex_);
  // byAge_ is ordered by the counter, so begin() is the oldest grant. With 64 grants held, the
  // next grant first drops the one made earliest.
  if (grants_.size() >= kMaxGrants && !byAge_.empty()) {
    grants_.erase(byAge_.begin()->second);
    byAge_.erase(byAge_.begin());
  }
  grants_[granted.token] = granted;
  byAge_[order_++] = granted.token;
  return granted;
}

std::optional<GrantedFile> FileGrants::find(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = grants_.find(token);
  if (it == grants_.end()) return std::nullopt;
  return it->second;
}

void FileGrants::revoke(const std::string& token) {
  std::lock_guard lock(mutex_);
  grants_.erase(token);
  // byAge_ is keyed by order, not token, so finding the token takes a scan of at most kMaxGrants
  // entries.
  for (auto it = byAge_.begin(); it != byAge_.end(); ++it)
    if (it->second == token) {
      byAge_.erase(it);
      break;
    }
}

}  // namespace orlavin::library
