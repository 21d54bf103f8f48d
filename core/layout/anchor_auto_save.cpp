/*
 * Throttles position saves. update moves the anchor to the page shown, then either starts a save
 * at once, when a full kAnchorSaveInterval has passed since the last one, or arms one clock timer
 * for the rest of the window. Each new update replaces the timer, so the latest page is the one
 * saved. Started saves run detached and are counted in a shared InFlight record. flush runs a
 * pending save directly, then waits on timers that never expire until the last counted save
 * cancels them.
 */
#include "core/layout/anchor_auto_save.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin::layout {

namespace {

asio::awaitable<void> saveLogged(std::shared_ptr<AnchorService> service) {
  auto op = service->save();
  Result<void> saved = co_await std::move(op);
  // A failed save is only logged; nothing retries it.
  if (!saved) log::error("[useAnchorAutoSave] save failed " + dumpJson(nlohmann::json{{"error", saved.error().message}}));
}

template <class InFlight>
asio::awaitable<void> saveCounted(std::shared_ptr<AnchorService> service, std::shared_ptr<InFlight> inFlight) {
  auto op = saveLogged(std::move(service));
  co_await std::move(op);
  // The last save to finish cancels every waiter. This wakes each suspended flush, whose as_tuple
  // wait takes the abort as a value instead of throwing.
  if (--inFlight->count == 0) {
    for (auto& waiter : inFlight->waiters) waiter->cancel();
    inFlight->waiters.clear();
  }
}

}  // namespace

AnchorAutoSave::AnchorAutoSave(asio::any_io_executor executor, std::shared_ptr<LoopClock> clock)
    : executor_(std::move(executor)), clock_(std::move(clock)) {}

AnchorAutoSave::~AnchorAutoSave() {
  // Cancels the timer so that its callback, which captures this, cannot run after destruction.
  if (pending_) clock_->cancel(*pending_);
}

void AnchorAutoSave::startSave(std::shared_ptr<AnchorService> service) {
  lastSave_ = clock_->now();
  ++inFlight_->count;
  asio::co_spawn(executor_, saveCounted(std::move(service), inFlight_), asio::detached);
}

void AnchorAutoSave::update(const std::shared_ptr<AnchorService>& service, const std::optional<Page>& page) {
  // Without a page (a repagination clears it) the pending save is kept: it saves the
  // position the anchor still holds.
  if (!service || !page) return;
  if (pending_) {
    clock_->cancel(*pending_);
    pending_.reset();
  }
  service_ = service;
  log::info("[useAnchorAutoSave] sync " +
            dumpJson(nlohmann::json{{"pageNumber", page->pageNumber},
                           {"firstSentenceIdx", page->sentences.empty() ? -1 : page->sentences.front().sentenceIdx}}));
  service->syncToPage(*page);
  const auto now = clock_->now();
  // With no save yet, elapsed counts as a full window, so the first page shown is saved at once.
  // Example: last save at 0 ms and an update at 2000 ms give elapsed 2000, so the timer is set for
  // 3000 ms later.
  const auto elapsed = lastSave_ ? now - *lastSave_ : kAnchorSaveInterval;
  if (elapsed >= kAnchorSaveInterval) {
    startSave(service);
    return;
  }
  pending_ = clock_->callAfter(kAnchorSaveInterval - elapsed, [this] {
    // pending_ is cleared before saving, so savePending is false once the window's save has
    // started.
    pending_.reset();
    if (service_) startSave(service_);
  });
}

void AnchorAutoSave::onHidden() {
  if (service_) service_->beacon();
}

asio::awaitable<void> AnchorAutoSave::flush() {
  if (pending_) {
    clock_->cancel(*pending_);
    pending_.reset();
    if (service_) {
      // This save is awaited directly and is not counted in InFlight; only saves started by
      // startSave are counted.
      lastSave_ = clock_->now();
      auto op = saveLogged(service_);
      co_await std::move(op);
    }
  }
  // A local copy of the shared record keeps it alive across the waits.
  auto inFlight = inFlight_;
  // The waiter's expiry is time_point::max, so only a cancellation from saveCounted wakes it. The
  // count is then checked again before returning.
  while (inFlight->count > 0) {
    auto waiter = std::make_shared<asio::steady_timer>(executor_, asio::steady_timer::time_point::max());
    inFlight->waiters.push_back(waiter);
    auto wait = waiter->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    co_await std::move(wait);
  }
}

}  // namespace orlavin::layout
