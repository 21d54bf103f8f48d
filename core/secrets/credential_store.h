#pragma once
// Secrets (the session secret, the AI provider key) live in the system credential store,
// never in files or logs. The store itself is the platform's (the host supplies it: the
// Secret Service on Linux); the core sees only this interface.
//
// Implementations are thread-safe. Calls may block briefly (D-Bus, Keychain): read secrets
// once at start-up and keep them in memory, as SecretSessionProvider does.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orlavin {

// Names of the secrets the application keeps.
inline constexpr std::string_view kSessionSecretName = "orlavin_session_token";
inline constexpr std::string_view kAiKeySecretName = "orlavin-ai-key";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::optional<std::string> get(std::string_view name) = 0;
  virtual void set(std::string_view name, std::string_view secret) = 0;
  virtual void remove(std::string_view name) = 0;
};

// Secrets kept in memory for the run only: for tools, tests, and as the fallback of a
// platform store that does not answer.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> get(std::string_view name) override;
  void set(std::string_view name, std::string_view secret) override;
  void remove(std::string_view name) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;  // guarded by mutex_
};

}  // namespace orlavin
