#pragma once
// The account use cases behind the sign-in, registration, recovery and new-password
// screens and the user menu. Each returns the message the screen shows (from the message
// catalogue, or the cloud's own `error` text), or nothing on success.
//
// Threading: the core loop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "core/account/session.h"
#include "core/analytics/analytics_service.h"
#include "core/api/auth_api.h"
#include "core/base/result.h"
#include "core/net/http_client.h"
#include "core/registry/service_registry.h"

namespace orlavin::account {

// Looks up a catalogue text in the current interface language.
using Translate = std::function<std::string(std::string_view key)>;

struct AuthContext {
  net::HttpClient& http;
  ServiceRegistry& registry;  // platform navigation, logger
  Session& session;           // the secret, the last known user (for starting offline)
  Translate t;
  // Hears "login" and "signup-complete"; none for callers that only ask who is signed in.
  analytics::AnalyticsService* analytics = nullptr;
};

// Where the cloud's reset mail sends the user: the page's own origin + "/reset-password".
std::string resetAddress(const ServiceRegistry& registry);

asio::awaitable<std::optional<std::string>> login(AuthContext ctx, std::string identity, std::string password);
asio::awaitable<std::optional<std::string>> registerUser(AuthContext ctx, std::string username, std::string email,
                                                         std::string password);
asio::awaitable<std::optional<std::string>> requestPasswordRecovery(AuthContext ctx, std::string email);
asio::awaitable<std::optional<std::string>> resetPassword(AuthContext ctx, std::string userId, std::string secret,
                                                          std::string password);

// The signed-in user. Without a stored session there is none and nothing is asked. When the
// cloud cannot answer (no network, time-out, 5xx) the user of the last successful answer is
// returned, so the app opens offline; only a refusal of the session signs the user out.
asio::awaitable<Result<std::optional<api::User>>> fetchCurrentUser(AuthContext ctx);

// The trimmed text once saved; nothing when it was empty (then nothing is sent).
asio::awaitable<Result<std::optional<std::string>>> updateUserNickname(AuthContext ctx, std::string text);

// Ends the session (SessionEnd::SignedOut) whatever the cloud answers.
asio::awaitable<void> logoutUser(AuthContext ctx);

// On success ends the session (SessionEnd::AccountDeleted); a failure is passed on and nothing
// changes.
asio::awaitable<Result<void>> deleteAccount(AuthContext ctx);

// The cloud's `error` text in a JSON body, if there is one.
std::optional<std::string> errorField(std::string_view body);

}  // namespace orlavin::account
