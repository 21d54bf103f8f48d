/*
 * Holds secrets in a map guarded by one mutex, so get, set and remove each run atomically against
 * the others.
 */
#include "core/secrets/credential_store.h"

namespace orlavin {

std::optional<std::string> MemoryCredentialStore::get(std::string_view name) {
  std::lock_guard lock(mutex_);
  // The transparent std::less<> comparator lets find take the string_view directly.
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryCredentialStore::set(std::string_view name, std::string_view secret) {
  std::lock_guard lock(mutex_);
  values_[std::string(name)] = std::string(secret);
}

void MemoryCredentialStore::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
}

}  // namespace orlavin
