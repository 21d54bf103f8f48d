#pragma once
// The platform's credential store (the Secret Service on Linux).

#include <memory>
#include <string>

#include "core/secrets/credential_store.h"

namespace orlavin::host {

// `application` separates the secrets of one installation from another's (tests pass a
// unique value so they never touch the user's own secrets).
std::unique_ptr<CredentialStore> makeSecretServiceStore(std::string application = "com.orlavinread.desktop");

}  // namespace orlavin::host
