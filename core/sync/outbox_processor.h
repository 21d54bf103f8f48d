#pragma once
// Replays the outbox to the cloud, oldest entry first, through one handler per kind
// ("domain:op"). A pass holds the profile lock (one process at a time sends a profile's
// entries; a pass that finds it taken is tried again kLockRetryDelay later), reads the
// signed-in user's entries once and tries each:
//   - an entry at kMaxAttempts or more has been set aside: it is skipped until the user asks
//     to send it again (or discards it). A set-aside create holds back the later entries of
//     its record, which name a record the cloud does not have; any other set-aside entry
//     does not, from the pass that sets it aside on, so later edits of the record still go
//     out. Nor does a set-aside entry count as a change the cloud has still to receive (the
//     repositories keep their local values over the cloud's only for entries still to be sent);
//   - an entry without a handler is logged ("[OutboxProcessor] no handler") and left alone;
//   - a handler that succeeds deletes its entry;
//   - a failure is recorded in the entry's last error and logged ("[OutboxProcessor] drain
//     failed"); it counts as an attempt only when the cloud refused the change — a cloud that
//     could not be reached (no connection, time-out, 408, 429, 5xx) counts nothing, so changes
//     made offline wait for the network instead of using up their attempts;
//   - a refused session (401) ends the pass without counting anything.
// After a failure (or a skipped entry) the later entries of the same record wait for the next
// pass, so an older change never overtakes a newer one; entries of other records go on.
// Kinds registered as Carries::WholeRecord (a save of the whole preferences, a book's settings
// or its reading position) are the exception: each entry carries the record's whole value, so
// a refused one does not hold back a newer one of its record, and once a newer one is sent the
// older ones are dropped (sent later, they would put the older value back).
//
// At most one pass runs at a time; triggers that arrive during a pass collapse into one
// follow-up pass. Passes start only on triggers: the first one start() schedules, the
// platform's "online" event, and every committed local write. There is no periodic timer,
// and no pass runs without a signed-in user.
//
// Threading: everything runs on the executor given at construction (the core loop); trigger()
// and start() must be called there. The processor must outlive the passes it starts (the
// loop is stopped before the processor is destroyed).

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/sync/outbox.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

inline constexpr std::chrono::milliseconds kFirstPassDelay{2000};
inline constexpr std::chrono::milliseconds kLockRetryDelay{3000};

class ProfileLock;

// What an entry of a kind carries: one change of its record, or the record's whole value.
enum class Carries { Change, WholeRecord };

class OutboxProcessor {
 public:
  // Performs the cloud call of one entry and reconciles local rows; fails with the cloud's error.
  using Handler = std::function<asio::awaitable<Result<void>>(const OutboxEntry&)>;

  OutboxProcessor(asio::any_io_executor executor, Outbox& outbox, SignedInUser signedInUser);

  // A second registration of the same kind replaces the first.
  void registerHandler(std::string domain, std::string op, Handler handler, Carries carries = Carries::Change);
  // Asks for a pass: starts one, or remembers that one more is wanted after the running one.
  void trigger();
  // Schedules the first pass `firstPassDelay` from now (entries left by the previous run).
  void start(std::chrono::milliseconds firstPassDelay = kFirstPassDelay);

  bool running() const { return running_; }
  // Passes run so far (a pass skipped for want of a session does not count).
  std::uint64_t passesRun() const { return passes_; }
  // Called on the loop after each pass; for tests and tools.
  void setPassObserver(std::function<void()> observer) { passObserver_ = std::move(observer); }
  // Called on the loop when an entry has just been set aside (its last counted refusal).
  void setSetAsideObserver(std::function<void(const OutboxEntry&)> observer) { setAsideObserver_ = std::move(observer); }
  // Held for the length of each pass; without one, passes take no lock. Must outlive the processor.
  void setProfileLock(ProfileLock* lock) { lock_ = lock; }
  // Runs at the start of each pass, with the lock held, before the entries are read.
  using PassHook = std::function<asio::awaitable<void>(std::string userId)>;
  void setBeforePass(PassHook hook) { beforePass_ = std::move(hook); }

 private:
  asio::awaitable<void> runPasses();
  asio::awaitable<void> pass();

  asio::any_io_executor executor_;
  Outbox& outbox_;
  SignedInUser signedInUser_;
  std::map<std::string, Handler> handlers_;
  std::set<std::string> wholeRecordKinds_;
  bool running_ = false;
  bool wanted_ = false;
  std::uint64_t passes_ = 0;
  std::optional<asio::steady_timer> firstPass_;
  std::optional<asio::steady_timer> lockRetry_;
  std::function<void()> passObserver_;
  std::function<void(const OutboxEntry&)> setAsideObserver_;
  ProfileLock* lock_ = nullptr;
  PassHook beforePass_;
};

}  // namespace orlavin::sync
