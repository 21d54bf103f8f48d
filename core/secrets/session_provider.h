#pragma once
// The desktop's session provider: the session secret is kept in the credential store and
// mirrored in memory, so that building request headers never waits on D-Bus.
//
// A session belongs to the cloud that issued it. The stored item records that origin beside
// the secret, and the secret is sent only while the provider serves the same origin: a run
// pointed at another cloud (a --cloud option, a tool's setting) starts signed out instead of
// handing this account's secret to a stranger. An item written before origins were recorded
// holds the bare secret; it is taken to be this origin's, as the application only ever spoke
// to its own cloud.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/registry/ports.h"
#include "core/secrets/credential_store.h"

namespace orlavin {

class SecretSessionProvider final : public SessionProvider {
 public:
  // Reads the stored session once. `store` must outlive the provider; `origin` is the cloud
  // this provider's requests go to ("https://cloud.example.org", no trailing slash).
  SecretSessionProvider(CredentialStore& store, std::string origin);

  // {"Authorization": "Bearer …"}, or nothing without a session of this origin.
  Headers getRequestHeaders() override;
  void onSessionEstablished(const std::string& secret) override;
  void onSessionCleared() override;

  bool hasSession() const;
  // The origin that issued the stored session, when there is one (whatever the provider's own).
  std::optional<std::string> storedOrigin() const;

 private:
  CredentialStore& store_;
  const std::string origin_;
  mutable std::mutex mutex_;
  std::optional<std::string> secret_;        // guarded by mutex_; only this origin's
  std::optional<std::string> storedOrigin_;  // guarded by mutex_
};

}  // namespace orlavin
