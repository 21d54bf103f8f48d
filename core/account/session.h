#pragma once
// Who is signed in on this device. One Session owns the session secret's lifetime (through the
// secret store it wraps), the user of the last "who is signed in" answer (kept in the settings
// so the app opens offline), and the end of a session: signing out, deleting the account, or
// the cloud refusing the secret held now. Each end clears the secret and the cached user, then
// tells the listener once (the core announces it as the `session.ended` event; the interface
// decides where to go).
//
// It is the registry's session provider: the HTTP client takes its headers from it and reports
// refusals to it, the auth API hands it new secrets. A refusal ends the session only when the
// request carried the secret held now: a request sent with an earlier session (a replay in
// flight across a sign-out and a sign-in) says nothing about the present one. That rule holds
// for background replays too; the client itself never moves the window.
//
// Threading: the core loop. `secrets` and `settings` must outlive the session.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/api/auth_api.h"
#include "core/registry/ports.h"
#include "core/settings/key_value_store.h"

namespace orlavin::account {

enum class SessionEnd { SignedOut, AccountDeleted, Refused };

class Session final : public SessionProvider {
 public:
  using EndedListener = std::function<void(SessionEnd)>;

  Session(std::shared_ptr<SessionProvider> secrets, KeyValueStore& settings);

  // Replaces any earlier listener.
  void setEndedListener(EndedListener listener) { onEnded_ = std::move(listener); }
  // Told when the cloud names a user other than the one known before (none after a sign-in,
  // or a start without a cached user): the changes that user left waiting can go out now.
  using UserKnownListener = std::function<void(const std::string& userId)>;
  void setUserKnownListener(UserKnownListener listener) { onUserKnown_ = std::move(listener); }
  // Told whenever signedInUserId() changes: a sign-in or registration once the cloud has named
  // the user, a sign-out, an account deletion, a refused session. Replaces any earlier one.
  using UserChangedListener = std::function<void(const std::optional<std::string>& userId)>;
  void setUserChangedListener(UserChangedListener listener);

  Headers getRequestHeaders() override;
  // A new session may be another user's: until the cloud says who it is nobody is known, so no
  // outbox pass can send the last user's changes with the new user's secret.
  void onSessionEstablished(const std::string& secret) override;
  // The auth API has signed out.
  void onSessionCleared() override { end(SessionEnd::SignedOut); }
  void onSessionRefused(const Headers& sent) override;

  bool hasSession() { return !getRequestHeaders().empty(); }
  void end(SessionEnd reason);

  // The user of the last successful answer, for opening offline; nothing when unknown.
  std::optional<api::User> cachedUser() const;
  void rememberUser(const api::User& user);
  // The cloud answered that nobody is signed in.
  void forgetUser();
  // A nickname change the cloud accepted, applied to the cached user.
  void renameUser(const std::string& nickname);
  // The signed-in user's id: nothing without a secret or before the cloud has said who it is.
  std::optional<std::string> signedInUserId();

 private:
  // Tells the user-changed listener when signedInUserId() differs from the last one told.
  void announceUser();

  std::shared_ptr<SessionProvider> secrets_;
  KeyValueStore& settings_;
  EndedListener onEnded_;
  UserKnownListener onUserKnown_;
  UserChangedListener onUserChanged_;
  std::optional<std::string> announcedUser_;  // what onUserChanged_ was last told
};

}  // namespace orlavin::account
