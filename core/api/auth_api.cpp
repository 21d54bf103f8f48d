/*
 * Sends the cloud's account requests (sign-in, registration, guest session, password recovery,
 * profile, sign-out) and maps each reply to a Result. login, registerUser and startGuestSession
 * pass the reply to sessionResult, which hands any non-empty sessionToken to the registry's
 * session provider before returning. refusedOr turns an HTTP error into AuthResult{false, …}, so
 * refused credentials are a value while network failures stay failures. logout clears the local
 * session after its request returns, whatever the outcome.
 */
#include "core/api/auth_api.h"

namespace orlavin::api {

void to_json(nlohmann::json& j, const AuthResult& r) {
  // Success serialises as {"ok":true} alone; a refusal adds status and body, and the error code is
  // not written.
  if (r.ok) j = nlohmann::json{{"ok", true}};
  else j = nlohmann::json{{"ok", false}, {"status", r.status}, {"body", r.body}};
}

namespace auth {
namespace {

// An HTTP error becomes a refused result; any other failure passes on.
Result<AuthResult> refusedOr(Error error) {
  // Only HTTP errors become refusals: a connection failure has no status worth showing as one.
  if (!net::isHttpError(error)) return error;
  // The error body is copied as the refusal body, "" when the reply had none.
  return AuthResult{false, error.status, error.body.value_or(std::string()), error.code};
}

// login, register and guest: a successful reply may carry the new session's secret.
Result<AuthResult> sessionResult(HttpClient& http, Result<nlohmann::json> reply) {
  if (!reply) return refusedOr(reply.takeError());
  // A reply that is not an object, or has no non-empty string token, still counts as success but
  // establishes no session.
  if (reply->is_object()) {
    auto token = reply->find("sessionToken");
    if (token != reply->end() && token->is_string() && !token->get_ref<const std::string&>().empty())
      http.registry().sessionProvider().onSessionEstablished(token->get<std::string>());
  }
  return AuthResult{true};
}

}  // namespace

asio::awaitable<Result<AuthResult>> login(HttpClient& http, std::string identity, std::string password) {
  // The cloud takes the identity (a user name or an e-mail address) in `email`.
  nlohmann::json body{{"email", identity}, {"password", password}};
  // The parameters are held by value, so they live in the coroutine frame while the request is
  // suspended at co_await.
  auto request = http.post(std::string("/api/v1/auth/login"), std::move(body));
  auto reply = co_await std::move(request);
  co_return sessionResult(http, std::move(reply));
}

asio::awaitable<Result<AuthResult>> registerUser(HttpClient& http, std::string username, std::string email,
                                                 std::string password) {
  // The user name is also sent as "name".
  nlohmann::json body{{"username", username}, {"email", email}, {"password", password}, {"name", username}};
  auto request = http.post(std::string("/api/v1/auth/register"), std::move(body));
  auto reply = co_await std::move(request);
  // This route's 409 means the user name or e-mail address is taken.
  if (!reply && reply.error().status == 409) co_return refusedOr(reply.takeError().withCode(ErrorCode::AlreadyExists));
  co_return sessionResult(http, std::move(reply));
}

asio::awaitable<Result<AuthResult>> startGuestSession(HttpClient& http) {
  auto request = http.post(std::string("/api/v1/auth/guest"));
  auto reply = co_await std::move(request);
  co_return sessionResult(http, std::move(reply));
}

asio::awaitable<Result<void>> requestPasswordRecovery(HttpClient& http, std::string email, std::string redirectUrl) {
  nlohmann::json body{{"email", email}, {"redirectUrl", redirectUrl}};
  auto request = http.post(std::string("/api/v1/auth/recovery"), std::move(body));
  // Only success or failure matters here; the reply body is ignored.
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<AuthResult>> resetPassword(HttpClient& http, std::string userId, std::string secret,
                                                  std::string password) {
  nlohmann::json body{{"userId", userId}, {"secret", secret}, {"password", password}};
  auto request = http.post(std::string("/api/v1/auth/recovery/reset"), std::move(body));
  auto reply = co_await std::move(request);
  // A password reset is refused or accepted like a sign-in but reads no session token from the
  // reply.
  if (!reply) co_return refusedOr(reply.takeError());
  co_return AuthResult{true};
}

asio::awaitable<Result<void>> logout(HttpClient& http) {
  auto request = http.post(std::string("/api/v1/auth/logout"));
  // The request leaves before the secret is cleared, so it still carries the session and the cloud
  // can end it.
  auto reply = co_await std::move(request);
  // Signed out locally whatever the cloud said: a stale secret must not outlive a sign-out.
  http.registry().sessionProvider().onSessionCleared();
  co_return ignoreReply(std::move(reply));
}

asio::awaitable<Result<std::optional<User>>> fetchCurrentUser(HttpClient& http) {
  static constexpr std::string_view kPath = "/api/v1/auth/me";
  auto request = http.get(std::string(kPath));
  auto reply = co_await std::move(request);
  if (!reply) {
    // 401 means nobody is signed in: an empty optional rather than an error.
    if (reply.error().status == 401) co_return std::optional<User>();
    co_return reply.takeError();
  }
  // A missing "user" key decodes to an empty optional; a wrong shape fails with kPath in the
  // message.
  co_return decodeField<std::optional<User>>(*reply, "user", kPath);
}

asio::awaitable<Result<void>> updateNickname(HttpClient& http, std::string nickname) {
  nlohmann::json body{{"nickname", nickname}};
  // The new nickname goes in a PUT to the same route that fetchCurrentUser reads.
  auto request = http.put(std::string("/api/v1/auth/me"), std::move(body));
  co_return ignoreReply(co_await std::move(request));
}

asio::awaitable<Result<void>> deleteAccount(HttpClient& http) {
  auto request = http.del(std::string("/api/v1/auth/me"));
  co_return ignoreReply(co_await std::move(request));
}

}  // namespace auth
}  // namespace orlavin::api
