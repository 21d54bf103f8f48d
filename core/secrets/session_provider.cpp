/*
 * Mirrors the stored session item in memory. The constructor reads and parses it once, and later
 * calls answer from memory alone. The session callbacks update memory under the mutex, then write
 * or remove the item outside it. The secret is kept only when the item's origin matches the
 * provider's own.
 */
#include "core/secrets/session_provider.h"

#include "core/base/json_text.h"

namespace orlavin {

namespace {

struct StoredSession {
  std::string origin;
  std::string secret;
};

// The item's text: {"origin": …, "secret": …}; a bare secret from an earlier release belongs
// to `fallbackOrigin`.
std::optional<StoredSession> parseStored(const std::string& text, const std::string& fallbackOrigin) {
  if (text.empty()) return std::nullopt;
  // Text that does not open with '{' is a bare secret, e.g. "from-last-run" becomes
  // {fallbackOrigin, "from-last-run"}.
  if (text.front() != '{') return StoredSession{fallbackOrigin, text};
  // Parsing without exceptions yields a discarded value on bad JSON, which the is_object check
  // then rejects.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto origin = json.find("origin");
  auto secret = json.find("secret");
  if (origin == json.end() || secret == json.end() || !origin->is_string() || !secret->is_string()) return std::nullopt;
  if (secret->get<std::string>().empty()) return std::nullopt;
  return StoredSession{origin->get<std::string>(), secret->get<std::string>()};
}

}  // namespace

SecretSessionProvider::SecretSessionProvider(CredentialStore& store, std::string origin)
    : store_(store), origin_(std::move(origin)) {
  auto stored = store_.get(kSessionSecretName);
  if (!stored) return;
  if (auto session = parseStored(*stored, origin_)) {
    storedOrigin_ = session->origin;
    if (session->origin == origin_) secret_ = std::move(session->secret);
  }
}

Headers SecretSessionProvider::getRequestHeaders() {
  std::lock_guard lock(mutex_);
  if (!secret_) return {};
  return {{"Authorization", "Bearer " + *secret_}};
}

void SecretSessionProvider::onSessionEstablished(const std::string& secret) {
  {
    std::lock_guard lock(mutex_);
    secret_ = secret;
    storedOrigin_ = origin_;
  }
  // The store is written after the lock is released, so a blocking store call never holds up
  // getRequestHeaders.
  store_.set(kSessionSecretName, dumpJson(nlohmann::json{{"origin", origin_}, {"secret", secret}}));
}

void SecretSessionProvider::onSessionCleared() {
  {
    std::lock_guard lock(mutex_);
    secret_.reset();
    storedOrigin_.reset();
  }
  store_.remove(kSessionSecretName);
}

bool SecretSessionProvider::hasSession() const {
  std::lock_guard lock(mutex_);
  return secret_.has_value();
}

std::optional<std::string> SecretSessionProvider::storedOrigin() const {
  std::lock_guard lock(mutex_);
  return storedOrigin_;
}

}  // namespace orlavin
