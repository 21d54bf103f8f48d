// The Secret Service (libsecret) as the credential store; when it does not answer, the
// secrets are kept in memory for the rest of the run and one warning is logged.

#include <libsecret/secret.h>

#include "core/log/log_facility.h"
#include "host/platform/credentials.h"


namespace orlavin::host {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.orlavinread.desktop.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SecretSchemaAttributeType(0)},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// The Secret Service, falling back to memory (for the rest of the run) the first time it
// does not answer. Error texts from libsecret never contain the secret.
class SystemCredentialStore final : public CredentialStore {
 public:
  explicit SystemCredentialStore(std::string application) : application_(std::move(application)) {}

  std::optional<std::string> get(std::string_view name) override {
    if (unavailable()) return memory_.get(name);
    GError* error = nullptr;
    std::string key(name);
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application", application_.c_str(), "name",
                                                key.c_str(), nullptr);
    if (error) {
      fallBack(error);
      return memory_.get(name);
    }
    if (!secret) return std::nullopt;
    std::string value(secret);
    secret_password_free(secret);
    return value;
  }

  void set(std::string_view name, std::string_view secretValue) override {
    if (unavailable()) return memory_.set(name, secretValue);
    GError* error = nullptr;
    std::string key(name);
    std::string value(secretValue);
    std::string label = "Orlavin " + key;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                               "application", application_.c_str(), "name", key.c_str(), nullptr);
    if (error) {
      fallBack(error);
      memory_.set(name, secretValue);
    }
  }

  void remove(std::string_view name) override {
    memory_.remove(name);
    if (unavailable()) return;
    GError* error = nullptr;
    std::string key(name);
    secret_password_clear_sync(schema(), nullptr, &error, "application", application_.c_str(), "name", key.c_str(),
                               nullptr);
    if (error) fallBack(error);
  }

 private:
  bool unavailable() {
    std::lock_guard lock(mutex_);
    return unavailable_;
  }

  void fallBack(GError* error) {
    {
      std::lock_guard lock(mutex_);
      if (!unavailable_)
        log::warn(std::string("[credentials] the system credential store did not answer (") + error->message +
                  "); secrets are kept in memory for this run only");
      unavailable_ = true;
    }
    g_error_free(error);
  }

  const std::string application_;
  std::mutex mutex_;
  bool unavailable_ = false;  // guarded by mutex_
  MemoryCredentialStore memory_;
};

}  // namespace

std::unique_ptr<CredentialStore> makeSecretServiceStore(std::string application) {
  return std::make_unique<SystemCredentialStore>(std::move(application));
}

}  // namespace orlavin::host
