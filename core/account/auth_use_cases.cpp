#include "core/account/auth_use_cases.h"

#include <algorithm>

#include "core/base/json_text.h"
#include "core/logger/desktop_logger.h"

namespace orlavin::account {

namespace {

// The user of the last successful current-user answer; not one of the interface's keys.
constexpr std::string_view kCachedUserKey = "orlavin_cached_user";

void logError(AuthContext& ctx, std::string message, std::optional<nlohmann::json> context = std::nullopt) {
  logging::logWith(ctx.registry.clientLogger(), LogLevel::Error, std::move(message), std::move(context));
}

std::string trim(std::string_view text) {
  const char* spaces = " \t\n\r\f\v";
  auto first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(spaces);
  return std::string(text.substr(first, last - first + 1));
}

// A new session may be another user's: until the cloud says who it is, nobody is known, so no
// outbox pass can send the last user's changes with the new user's session. Runs in the same
// step of the loop as the session change.
void forgetCachedUser(AuthContext& ctx) { ctx.settings.remove(kCachedUserKey); }

}  // namespace

std::optional<std::string> errorField(std::string_view body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    if (auto it = json.find("error"); it != json.end() && it->is_string() && !it->get<std::string>().empty())
      return it->get<std::string>();
  }
  return std::nullopt;
}

std::string resetAddress(const ServiceRegistry& registry) { return registry.platform().origin() + "/reset-password"; }

asio::awaitable<std::optional<std::string>> login(AuthContext ctx, std::string identity, std::string password) {
  auto result = co_await api::auth::login(ctx.http, std::move(identity), std::move(password));
  if (!result.ok()) {
    logError(ctx, "[authForm] login network error", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  if (result->ok) {
    forgetCachedUser(ctx);
    ctx.registry.platform().navigate("/");
    co_return std::nullopt;
  }
  const int status = result->status.value_or(0);
  if (status >= 500) logError(ctx, "[authForm] login non-ok 5xx", nlohmann::json{{"status", status}, {"body", result->body}});
  co_return errorField(result->body).value_or(ctx.t("login.failed"));
}

asio::awaitable<std::optional<std::string>> registerUser(AuthContext ctx, std::string username, std::string email,
                                                         std::string password) {
  auto result = co_await api::auth::registerUser(ctx.http, std::move(username), std::move(email), std::move(password));
  if (!result.ok()) {
    logError(ctx, "[authForm] register network error", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  if (result->ok) {
    forgetCachedUser(ctx);
    ctx.registry.platform().navigate("/");
    co_return std::nullopt;
  }
  const int status = result->status.value_or(0);
  auto message = errorField(result->body);
  if (status == 409 || (message && message->find("already") != std::string::npos)) co_return ctx.t("register.usernameTaken");
  logError(ctx, "[authForm] register non-ok", nlohmann::json{{"status", status}, {"body", result->body}});
  co_return message.value_or(ctx.t("register.failed"));
}

asio::awaitable<std::optional<std::string>> requestPasswordRecovery(AuthContext ctx, std::string email) {
  auto result = co_await api::auth::requestPasswordRecovery(ctx.http, std::move(email), resetAddress(ctx.registry));
  if (!result.ok()) {
    logError(ctx, "[authForm] requestPasswordRecovery failed", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> resetPassword(AuthContext ctx, std::string userId, std::string secret,
                                                          std::string password) {
  auto result = co_await api::auth::resetPassword(ctx.http, userId, std::move(secret), std::move(password));
  if (!result.ok()) {
    logError(ctx, "[authForm] resetPassword network error", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("resetPassword.failed");
  }
  if (result->ok) co_return std::nullopt;
  logError(ctx, "[authForm] resetPassword non-ok",
           nlohmann::json{{"status", result->status.value_or(0)}, {"body", result->body}, {"userId", userId}});
  co_return errorField(result->body).value_or(ctx.t("resetPassword.failed"));
}

asio::awaitable<Result<std::optional<api::User>>> fetchCurrentUser(AuthContext ctx) {
  if (ctx.registry.sessionProvider().getRequestHeaders().empty()) {
    ctx.settings.remove(kCachedUserKey);
    co_return std::optional<api::User>{};
  }
  auto result = co_await api::auth::fetchCurrentUser(ctx.http);
  if (result.ok()) {
    if (*result) ctx.settings.set(kCachedUserKey, dumpJson(nlohmann::json(**result)));
    else ctx.settings.remove(kCachedUserKey);
    co_return std::move(result).value();
  }
  logError(ctx, "[authUser] fetchUser network error", nlohmann::json{{"error", result.error().message}});
  // A refusal of the session (4xx other than the 401 already answered as "no user") signs
  // out; an unreachable or failing cloud does not.
  const auto status = result.error().status;
  const bool unreachable = !status || *status == 408 || *status == 429 || *status >= 500;
  if (unreachable) {
    if (auto cached = ctx.settings.get(kCachedUserKey)) {
      auto json = nlohmann::json::parse(*cached, nullptr, false);
      try {
        if (json.is_object()) co_return std::optional<api::User>(json.get<api::User>());
      } catch (...) {
      }
    }
  }
  co_return result.takeError();
}

asio::awaitable<Result<std::optional<std::string>>> updateUserNickname(AuthContext ctx, std::string text) {
  std::string trimmed = trim(text);
  if (trimmed.empty()) co_return std::optional<std::string>{};
  auto saved = co_await api::auth::updateNickname(ctx.http, trimmed);
  if (!saved.ok()) co_return saved.takeError();
  if (auto cached = ctx.settings.get(kCachedUserKey)) {
    auto json = nlohmann::json::parse(*cached, nullptr, false);
    if (json.is_object()) {
      json["nickname"] = trimmed;
      json["username"] = trimmed;
      ctx.settings.set(kCachedUserKey, dumpJson(json));
    }
  }
  co_return std::optional<std::string>(trimmed);
}

asio::awaitable<void> logoutUser(AuthContext ctx) {
  auto result = co_await api::auth::logout(ctx.http);  // clears the session in any case
  if (!result.ok()) logError(ctx, "[authUser] logout failed", nlohmann::json{{"error", result.error().message}});
  ctx.registry.sessionProvider().onSessionCleared();
  ctx.settings.remove(kCachedUserKey);
  ctx.registry.platform().navigate("/login");
}

asio::awaitable<Result<void>> deleteAccount(AuthContext ctx) {
  auto result = co_await api::auth::deleteAccount(ctx.http);
  if (!result.ok()) {
    logError(ctx, "[authUser] deleteAccount failed", nlohmann::json{{"error", result.error().message}});
    co_return result.takeError();
  }
  ctx.registry.sessionProvider().onSessionCleared();
  ctx.settings.remove(kCachedUserKey);
  ctx.registry.platform().navigate("/login");
  co_return success();
}

}  // namespace orlavin::account
