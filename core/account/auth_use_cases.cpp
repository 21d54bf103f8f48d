/*
 * Holds the sign-in and account coroutines behind the interface's forms: each awaits one api::auth
 * call over ctx.http, logs failures through the registry's client logger and turns the reply into
 * what the caller shows. The form coroutines return nullopt on success and otherwise a message,
 * taken from the cloud's "error" field or from a translation key. Login and registration wait for
 * fetchCurrentUser before tracking analytics and navigating to "/". fetchCurrentUser,
 * updateUserNickname and deleteAccount also update the shared Session.
 */
#include "core/account/auth_use_cases.h"

#include <algorithm>

#include "core/analytics/analytics_events.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/logger/desktop_logger.h"

namespace orlavin::account {

namespace {

// Writes at Error level to the registry's client logger, with optional JSON details beside the
// message.
void logError(AuthContext& ctx, std::string message, std::optional<nlohmann::json> context = std::nullopt) {
  logging::logWith(ctx.registry.clientLogger(), LogLevel::Error, std::move(message), std::move(context));
}

// Returns a copy without leading or trailing ASCII whitespace: "  ab \n" gives first 2 and last 3,
// so substr(2, 2) is "ab". Empty or all-space text gives an empty string.
std::string trim(std::string_view text) {
  const char* spaces = " \t\n\r\f\v";
  auto first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(spaces);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Parsing is told not to throw, so a malformed body fails the is_object check. Only a non-empty
// string "error" counts; {"error":""} or {"error":5} give nullopt, so callers fall back to their
// translated message.
std::optional<std::string> errorField(std::string_view body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    if (auto it = json.find("error"); it != json.end() && it->is_string() && !it->get<std::string>().empty())
      return it->get<std::string>();
  }
  return std::nullopt;
}

// The platform origin plus the reset route, sent with the recovery request as the address the
// reset happens at.
std::string resetAddress(const ServiceRegistry& registry) { return registry.platform().origin() + "/reset-password"; }

namespace {

// Asks the cloud who the new session belongs to, so the changes that user left waiting are sent
// now (Session's user-known listener) rather than on the next write. A failure changes nothing:
// the interface asks again when it starts.
asio::awaitable<void> knowSignedInUser(AuthContext ctx) {
  auto asking = fetchCurrentUser(std::move(ctx));
  auto user = co_await std::move(asking);
  if (!user.ok()) log::warn("[account] the signed-in user is not known yet: " + user.error().message);
}

}  // namespace

// Returns nullopt once signed in, otherwise the message for the form.
asio::awaitable<std::optional<std::string>> login(AuthContext ctx, std::string identity, std::string password) {
  auto op = api::auth::login(ctx.http, std::move(identity), std::move(password));
  auto result = co_await std::move(op);
  if (!result.ok()) {
    logError(ctx, "[authForm] login network error", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  // The new session has forgotten the last user already (Session::onSessionEstablished).
  if (result->ok) {
    // Awaited, so analytics and navigation run only after the user lookup has finished, whether or
    // not it succeeded.
    auto asking = knowSignedInUser(ctx);
    co_await std::move(asking);
    if (ctx.analytics) ctx.analytics->track(analytics::events::kLogin);
    ctx.registry.platform().navigate("/");
    co_return std::nullopt;
  }
  // A reply without a status counts as 0, so it is never logged as a 5xx; 4xx replies go unlogged.
  const int status = result->status.value_or(0);
  if (status >= 500) logError(ctx, "[authForm] login non-ok 5xx", nlohmann::json{{"status", status}, {"body", result->body}});
  co_return errorField(result->body).value_or(ctx.t("login.failed"));
}

asio::awaitable<std::optional<std::string>> registerUser(AuthContext ctx, std::string username, std::string email,
                                                         std::string password) {
  auto op = api::auth::registerUser(ctx.http, std::move(username), std::move(email), std::move(password));
  auto result = co_await std::move(op);
  if (!result.ok()) {
    logError(ctx, "[authForm] register network error", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  if (result->ok) {
    auto asking = knowSignedInUser(ctx);
    co_await std::move(asking);
    if (ctx.analytics) ctx.analytics->track(analytics::events::kSignupComplete);
    ctx.registry.platform().navigate("/");
    co_return std::nullopt;
  }
  const int status = result->status.value_or(0);
  // Parsed before the conflict check but used only when the error code is not AlreadyExists.
  auto message = errorField(result->body);
  // The cloud answers a taken user name or e-mail address with 409 on this route.
  if (result->code == ErrorCode::AlreadyExists) co_return ctx.t("register.usernameTaken");
  // Unlike login, every non-conflict refusal is logged, whatever its status.
  logError(ctx, "[authForm] register non-ok", nlohmann::json{{"status", status}, {"body", result->body}});
  co_return message.value_or(ctx.t("register.failed"));
}

asio::awaitable<std::optional<std::string>> requestPasswordRecovery(AuthContext ctx, std::string email) {
  // Only a transport failure is reported; any HTTP reply, whatever its status, returns nullopt.
  auto op = api::auth::requestPasswordRecovery(ctx.http, std::move(email), resetAddress(ctx.registry));
  auto result = co_await std::move(op);
  if (!result.ok()) {
    logError(ctx, "[authForm] requestPasswordRecovery failed", nlohmann::json{{"error", result.error().message}});
    co_return ctx.t("login.networkError");
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::string>> resetPassword(AuthContext ctx, std::string userId, std::string secret,
                                                          std::string password) {
  // userId is copied rather than moved because the failure log still needs it.
  auto op = api::auth::resetPassword(ctx.http, userId, std::move(secret), std::move(password));
  auto result = co_await std::move(op);
  if (!result.ok()) {
    logError(ctx, "[authForm] resetPassword network error", nlohmann::json{{"error", result.error().message}});
    // A network failure here shows the reset message, not the generic network one.
    co_return ctx.t("resetPassword.failed");
  }
  if (result->ok) co_return std::nullopt;
  logError(ctx, "[authForm] resetPassword non-ok",
           nlohmann::json{{"status", result->status.value_or(0)}, {"body", result->body}, {"userId", userId}});
  co_return errorField(result->body).value_or(ctx.t("resetPassword.failed"));
}

asio::awaitable<Result<std::optional<api::User>>> fetchCurrentUser(AuthContext ctx) {
  // Without a session no request is made: the remembered user is dropped and an empty user is a
  // success.
  if (!ctx.session.hasSession()) {
    ctx.session.forgetUser();
    co_return std::optional<api::User>{};
  }
  auto op = api::auth::fetchCurrentUser(ctx.http);
  auto result = co_await std::move(op);
  if (result.ok()) {
    // A present user is remembered and an absent one forgotten, so the Session matches the cloud's
    // answer.
    if (*result) ctx.session.rememberUser(**result);
    else ctx.session.forgetUser();
    co_return std::move(result).value();
  }
  logError(ctx, "[authUser] fetchUser network error", nlohmann::json{{"error", result.error().message}});
  // A refusal of the session (4xx other than the 401 already answered as "no user") signs
  // out; an unreachable or failing cloud does not.
  if (result.error().code == ErrorCode::Unavailable) {
    // Only for Unavailable does a cached user stand in as a success; the error is otherwise
    // returned.
    if (auto cached = ctx.session.cachedUser()) co_return std::optional<api::User>(std::move(cached));
  }
  co_return result.takeError();
}

asio::awaitable<Result<std::optional<std::string>>> updateUserNickname(AuthContext ctx, std::string text) {
  // Text that trims to nothing, such as "   ", returns an empty optional and sends nothing.
  std::string trimmed = trim(text);
  if (trimmed.empty()) co_return std::optional<std::string>{};
  auto op = api::auth::updateNickname(ctx.http, trimmed);
  auto saved = co_await std::move(op);
  if (!saved.ok()) co_return saved.takeError();
  // The session takes the new name only after the cloud accepted it.
  ctx.session.renameUser(trimmed);
  co_return std::optional<std::string>(trimmed);
}

asio::awaitable<void> logoutUser(AuthContext ctx) {
  // Ends the session in any case, through the registry's provider (this session).
  auto op = api::auth::logout(ctx.http);
  auto result = co_await std::move(op);
  // A failure is only logged; the caller gets no result either way.
  if (!result.ok()) logError(ctx, "[authUser] logout failed", nlohmann::json{{"error", result.error().message}});
}

asio::awaitable<Result<void>> deleteAccount(AuthContext ctx) {
  auto op = api::auth::deleteAccount(ctx.http);
  auto result = co_await std::move(op);
  if (!result.ok()) {
    logError(ctx, "[authUser] deleteAccount failed", nlohmann::json{{"error", result.error().message}});
    co_return result.takeError();
  }
  // The session ends only after the cloud confirmed the deletion; a failure leaves it in place and
  // returns the error.
  ctx.session.end(SessionEnd::AccountDeleted);
  co_return success();
}

}  // namespace orlavin::account
