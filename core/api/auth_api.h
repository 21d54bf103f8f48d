#pragma once
// Accounts: sign-in, registration, guest sessions, password recovery, the current user.
// Account operations answer with an AuthResult: {ok: true}, or {ok: false, status, body}
// when the cloud refused (an HTTP error); other failures (no network, time-out) pass on.
// A session secret in a successful reply is handed to the session provider before the
// result returns, so the very next request carries it.

#include "core/api/wire.h"

namespace orlavin::api {

struct User {
  std::string id;
  std::string username;
  std::optional<std::string> nickname;
  bool isGuest = false;
  std::optional<std::string> email;  // the account's e-mail address, when the cloud gives it
  bool operator==(const User&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(User, id, username, nickname, isGuest, email)

struct AuthResult {
  bool ok = false;
  std::optional<int> status;  // when not ok
  std::string body;           // the reply's text when not ok (empty when unreadable)
  ErrorCode code = ErrorCode::Internal;  // when not ok: what kind of refusal
  bool operator==(const AuthResult&) const = default;
};
void to_json(nlohmann::json& j, const AuthResult& r);  // {ok:true} or {ok:false,status,body}

namespace auth {

asio::awaitable<Result<AuthResult>> login(HttpClient& http, std::string identity, std::string password);
// `register` is a keyword of the language.
asio::awaitable<Result<AuthResult>> registerUser(HttpClient& http, std::string username, std::string email,
                                                 std::string password);
asio::awaitable<Result<AuthResult>> startGuestSession(HttpClient& http);
// The reply is not read.
asio::awaitable<Result<void>> requestPasswordRecovery(HttpClient& http, std::string email, std::string redirectUrl);
asio::awaitable<Result<AuthResult>> resetPassword(HttpClient& http, std::string userId, std::string secret,
                                                  std::string password);
// The session is cleared afterwards whether or not the cloud answered; a failure then passes on.
asio::awaitable<Result<void>> logout(HttpClient& http);
// The signed-in user; nothing when the reply has none or the cloud answers 401.
asio::awaitable<Result<std::optional<User>>> fetchCurrentUser(HttpClient& http);
asio::awaitable<Result<void>> updateNickname(HttpClient& http, std::string nickname);
asio::awaitable<Result<void>> deleteAccount(HttpClient& http);

}  // namespace auth
}  // namespace orlavin::api
