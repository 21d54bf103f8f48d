/*
 * Holds the signed-in state as two parts: the secret, kept by the wrapped SessionProvider, and the
 * last user the cloud named, kept as JSON under one settings key. `signedInUserId` returns an id
 * only when both are present. Each step that changes either part calls `announceUser`, so the
 * user-changed listener hears only real changes. Establishing a secret and ending a session both
 * drop the cached user, so nobody is known until `rememberUser` runs again.
 */
#include "core/account/session.h"

#include "core/base/json_text.h"

namespace orlavin::account {

namespace {

// Not one of the interface's keys ("orlavin-…"): the interface can neither read nor change it.
constexpr std::string_view kCachedUserKey = "orlavin_cached_user";

}  // namespace

Session::Session(std::shared_ptr<SessionProvider> secrets, KeyValueStore& settings)
    : secrets_(std::move(secrets)), settings_(settings) {}

Headers Session::getRequestHeaders() { return secrets_->getRequestHeaders(); }

// Takes the current id as the baseline, so the new listener is told only of later changes, never
// of the state when it was set.
void Session::setUserChangedListener(UserChangedListener listener) {
  onUserChanged_ = std::move(listener);
  announcedUser_ = signedInUserId();
}

// Without a listener the baseline is not moved, so the next listener set starts from its own
// baseline.
void Session::announceUser() {
  if (!onUserChanged_) return;
  auto now = signedInUserId();
  if (now == announcedUser_) return;
  announcedUser_ = now;
  onUserChanged_(now);
}

void Session::onSessionEstablished(const std::string& secret) {
  // The cache is dropped before the new secret is stored. Example: with "u1" signed in, a new
  // secret makes signedInUserId() return nothing, and the listener is told nothing is signed in.
  settings_.remove(kCachedUserKey);
  secrets_->onSessionEstablished(secret);
  announceUser();
}

void Session::onSessionRefused(const Headers& sent) {
  // The check needs a non-empty header set equal to the current one. Headers from a request sent
  // with an earlier secret, or with none, leave the session alone.
  if (sent.empty() || sent != secrets_->getRequestHeaders()) return;
  end(SessionEnd::Refused);
}

void Session::end(SessionEnd reason) {
  secrets_->onSessionCleared();
  settings_.remove(kCachedUserKey);
  announceUser();
  // The ended listener runs last, once the secret, the cache and the user announcement are all
  // done.
  if (onEnded_) onEnded_(reason);
}

std::optional<api::User> Session::cachedUser() const {
  auto cached = settings_.get(kCachedUserKey);
  if (!cached) return std::nullopt;
  // With exceptions off, text that is not JSON parses to a discarded value, which is not an
  // object, so it is treated as no cached user.
  auto json = nlohmann::json::parse(*cached, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    auto user = json.get<api::User>();
    if (user.id.empty()) return std::nullopt;
    return user;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void Session::rememberUser(const api::User& user) {
  // Read before overwriting, so the user-known listener fires only for a first user or a different
  // id, not when the same user is refreshed.
  const auto before = cachedUser();
  settings_.set(kCachedUserKey, dumpJson(nlohmann::json(user)));
  if (onUserKnown_ && (!before || before->id != user.id)) onUserKnown_(user.id);
  announceUser();
}

void Session::forgetUser() {
  settings_.remove(kCachedUserKey);
  announceUser();
}

void Session::renameUser(const std::string& nickname) {
  auto user = cachedUser();
  // With no cached user there is nothing to rename, and nothing is stored.
  if (!user) return;
  user->nickname = nickname;  // the user name is the sign-in identity and stays
  rememberUser(*user);
}

std::optional<std::string> Session::signedInUserId() {
  if (!hasSession()) return std::nullopt;
  auto user = cachedUser();
  if (!user) return std::nullopt;
  return user->id;
}

}  // namespace orlavin::account
