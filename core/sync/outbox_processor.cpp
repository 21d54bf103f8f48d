#include "core/sync/outbox_processor.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <set>

#include "core/api/wire.h"
#include "core/log/log_facility.h"
#include "core/store/context_log.h"
#include "core/sync/profile_lock.h"

namespace orlavin::sync {

namespace {

std::string kindOf(std::string_view domain, std::string_view op) {
  return std::string(domain) + ":" + std::string(op);
}

}  // namespace

OutboxProcessor::OutboxProcessor(asio::any_io_executor executor, Outbox& outbox, SignedInUser signedInUser)
    : executor_(std::move(executor)), outbox_(outbox), signedInUser_(std::move(signedInUser)) {}

void OutboxProcessor::registerHandler(std::string domain, std::string op, Handler handler, Carries carries) {
  const std::string kind = kindOf(domain, op);
  handlers_[kind] = std::move(handler);
  if (carries == Carries::WholeRecord) wholeRecordKinds_.insert(kind);
  else wholeRecordKinds_.erase(kind);
}

void OutboxProcessor::trigger() {
  // A pass asked for now makes the wait for the lock's holder pointless.
  if (lockRetry_) lockRetry_->cancel();
  if (running_) {
    wanted_ = true;
    return;
  }
  running_ = true;
  asio::co_spawn(executor_, runPasses(), asio::detached);
}

void OutboxProcessor::start(std::chrono::milliseconds firstPassDelay) {
  firstPass_.emplace(executor_, firstPassDelay);
  firstPass_->async_wait([this](const asio::error_code& ec) {
    if (!ec) trigger();
  });
}

asio::awaitable<void> OutboxProcessor::runPasses() {
  do {
    wanted_ = false;
    auto one = pass();
    co_await std::move(one);
    if (passObserver_) passObserver_();
  } while (wanted_);
  running_ = false;
}

asio::awaitable<void> OutboxProcessor::pass() {
  // Entries belong to the user who made them; without a session nobody's are sent.
  const auto user = signedInUser_ ? signedInUser_() : std::nullopt;
  if (!user) co_return;
  if (lock_ && !lock_->tryAcquire()) {
    // Another process of this profile is sending; what it leaves is for a later pass.
    log::info("[OutboxProcessor] another process is syncing this profile; trying again shortly");
    lockRetry_.emplace(executor_, kLockRetryDelay);
    lockRetry_->async_wait([this](const asio::error_code& ec) {
      if (!ec) trigger();
    });
    co_return;
  }
  struct Unlock {
    ProfileLock* lock;
    ~Unlock() {
      if (lock) lock->release();
    }
  } unlock{lock_};
  ++passes_;
  if (beforePass_) {
    auto prepare = beforePass_(*user);
    co_await std::move(prepare);
  }
  auto listing = outbox_.listFor(*user);
  auto entries = co_await std::move(listing);
  if (!entries.ok()) {
    log::warn("[OutboxProcessor] list failed: " + entries.error().message);
    co_return;
  }
  // The newest entry carrying each record's whole value: the older ones of the record are
  // superseded by it.
  auto carriesWhole = [this](const OutboxEntry& e) { return wholeRecordKinds_.contains(kindOf(e.domain, e.op)); };
  std::map<std::string, std::int64_t> newestWhole;
  for (const auto& listed : *entries) {
    if (carriesWhole(listed)) newestWhole[recordKey(listed)] = listed.id;
  }
  std::set<std::string> heldBack;
  for (const auto& listed : *entries) {
    const std::string record = recordKey(listed);
    if (heldBack.contains(record)) continue;
    // Read again: an earlier entry of this pass may have renamed the record it names (the id
    // swap of a create) or removed it (a delete of an unsent record).
    auto reading = outbox_.find(listed.id);
    auto current = co_await std::move(reading);
    if (!current.ok()) {
      log::warn("[OutboxProcessor] read failed: " + current.error().message);
      co_return;
    }
    if (!*current) continue;
    const OutboxEntry& entry = **current;
    if (entry.attempts >= kMaxAttempts) {
      if (entry.op == "create") heldBack.insert(record);
      continue;
    }
    auto handler = handlers_.find(kindOf(entry.domain, entry.op));
    if (handler == handlers_.end()) {
      store::logWithContext(log::Level::Error, "[OutboxProcessor] no handler",
                            {{"domain", entry.domain}, {"op", entry.op}});
      heldBack.insert(record);
      continue;
    }
    Result<void> replayed = success();
    bool unreadable = false;
    try {
      auto replay = handler->second(entry);
      replayed = co_await std::move(replay);
    } catch (const std::exception& e) {
      // A payload the handler cannot read (a damaged row) is a refusal of this entry, not the
      // end of the loop.
      replayed = Error::of(std::string("replay failed: ") + e.what());
      unreadable = true;
    }
    if (replayed.ok()) {
      auto done = outbox_.markDone(entry.id);
      auto marked = co_await std::move(done);
      if (!marked.ok()) log::warn("[OutboxProcessor] markDone failed: " + marked.error().message);
      if (carriesWhole(entry)) {
        // The record's older values, refused or set aside, are no longer wanted.
        for (const auto& older : *entries) {
          if (&older == &listed) break;
          if (!carriesWhole(older) || recordKey(older) != record) continue;
          auto dropping = outbox_.markDone(older.id);
          auto dropped = co_await std::move(dropping);
          if (!dropped.ok()) log::warn("[OutboxProcessor] markDone failed: " + dropped.error().message);
        }
      }
      continue;
    }
    const Error& error = replayed.error();
    const FailureClass failure = unreadable ? FailureClass::Refused : classify(error);
    const Attempt attempt = failure == FailureClass::Refused ? Attempt::Counted : Attempt::NotCounted;
    // What the user is shown when the entry is set aside: the cloud's own words when it gave any.
    const auto cloudText = api::cloudErrorMessage(error);
    std::string reason = cloudText && error.status ? *cloudText + " (HTTP " + std::to_string(*error.status) + ")" : error.message;
    auto failed = outbox_.markFailed(entry.id, reason, attempt);
    auto marked = co_await std::move(failed);
    if (!marked.ok()) log::warn("[OutboxProcessor] markFailed failed: " + marked.error().message);
    store::logWithContext(log::Level::Warn, "[OutboxProcessor] drain failed",
                          {{"domain", entry.domain},
                           {"op", entry.op},
                           {"attempts", entry.attempts + (attempt == Attempt::Counted ? 1 : 0)},
                           {"error", error.message}});
    // The session is gone: every further call would be refused the same way. Sign-in is the
    // user's own business, so nothing navigates from here.
    if (failure == FailureClass::SessionRefused) break;
    const bool setAsideNow = attempt == Attempt::Counted && entry.attempts + 1 >= kMaxAttempts;
    // Set aside by this refusal, the entry holds back nothing from now on, as one set aside in
    // an earlier pass: the later changes of its record go out in this very pass instead of
    // waiting for a trigger that may not come. A create still holds back its follow-ups. A
    // refused whole value does not hold back the newer whole value of its record.
    const bool superseded = attempt == Attempt::Counted && carriesWhole(entry) && newestWhole[record] != entry.id;
    if ((!setAsideNow || entry.op == "create") && !superseded) heldBack.insert(record);
    if (setAsideNow && setAsideObserver_) {
      OutboxEntry setAside = entry;
      setAside.attempts = entry.attempts + 1;
      setAside.lastError = reason;
      setAsideObserver_(setAside);
    }
  }
}

}  // namespace orlavin::sync
