#pragma once
// The desktop's session provider: the session secret is kept in the credential store and
// mirrored in memory, so that building request headers never waits on D-Bus.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/registry/ports.h"
#include "core/secrets/credential_store.h"

namespace orlavin {

class SecretSessionProvider final : public SessionProvider {
 public:
  // Reads the stored secret once. `store` must outlive the provider.
  explicit SecretSessionProvider(CredentialStore& store);

  // {"Authorization": "Bearer …"}, or nothing without a session.
  Headers getRequestHeaders() override;
  void onSessionEstablished(const std::string& secret) override;
  void onSessionCleared() override;

  bool hasSession() const;

 private:
  CredentialStore& store_;
  mutable std::mutex mutex_;
  std::optional<std::string> secret_;  // guarded by mutex_
};

}  // namespace orlavin
