#include "core/secrets/session_provider.h"

namespace orlavin {

SecretSessionProvider::SecretSessionProvider(CredentialStore& store) : store_(store) {
  auto stored = store_.get(kSessionSecretName);
  if (stored && !stored->empty()) secret_ = std::move(stored);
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
  }
  store_.set(kSessionSecretName, secret);
}

void SecretSessionProvider::onSessionCleared() {
  {
    std::lock_guard lock(mutex_);
    secret_.reset();
  }
  store_.remove(kSessionSecretName);
}

bool SecretSessionProvider::hasSession() const {
  std::lock_guard lock(mutex_);
  return secret_.has_value();
}

}  // namespace orlavin
