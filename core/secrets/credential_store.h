#pragma once
// Secrets (the session secret, the AI provider key) live in the system credential store —
// the Secret Service through libsecret — never in files or logs.
//
// When no Secret Service answers, secrets are kept in memory for this run only and one
// warning is logged; nothing is ever written in the clear.
//
// Thread-safe. Calls may block briefly on D-Bus: read secrets once at start-up and keep
// them in memory (as SecretSessionProvider does) rather than on every request.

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

enum class CredentialBackend {
  System,  // the Secret Service, with the in-memory fallback
  Memory,  // in memory only (tools, tests)
};

// `application` separates the secrets of one installation from another's (tests pass a
// unique value so they never touch the user's own secrets).
std::unique_ptr<CredentialStore> makeCredentialStore(CredentialBackend backend,
                                                     std::string application = "com.orlavinread.desktop");

}  // namespace orlavin
