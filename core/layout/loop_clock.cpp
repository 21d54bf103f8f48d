/*
 * Implements the two loop clocks. SteadyLoopClock arms one Asio steady timer per delayed call and
 * keeps it in a map by id. ManualClock keeps due times in a map and runs them only inside
 * advance(). In both, a call leaves the map before it runs, so its callback may schedule or cancel
 * timers.
 */
#include "core/layout/loop_clock.h"

#include <asio/steady_timer.hpp>

namespace orlavin::layout {

// Held by shared pointer so that timer handlers, which hold only a weak pointer, do nothing once
// the clock is gone.
struct SteadyLoopClock::State {
  asio::any_io_executor executor;
  TimerId nextId = 1;
  std::map<TimerId, std::unique_ptr<asio::steady_timer>> timers;
};

SteadyLoopClock::SteadyLoopClock(asio::any_io_executor executor) : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
}

SteadyLoopClock::~SteadyLoopClock() {
  for (auto& [id, timer] : state_->timers) timer->cancel();
}

std::chrono::milliseconds SteadyLoopClock::now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

LoopClock::TimerId SteadyLoopClock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  const TimerId id = state_->nextId++;
  auto timer = std::make_unique<asio::steady_timer>(state_->executor, delay);
  std::weak_ptr<State> weak = state_;
  timer->async_wait([weak, id, fn = std::move(fn)](const std::error_code& ec) {
    auto state = weak.lock();
    if (!state) return;
    auto it = state->timers.find(id);
    // A cancellation shows either as an error code or as the id already missing from the map.
    if (ec || it == state->timers.end()) return;
    auto keep = std::move(it->second);  // the timer object lives until its handler is done
    state->timers.erase(it);
    fn();
  });
  state_->timers.emplace(id, std::move(timer));
  return id;
}

void SteadyLoopClock::cancel(TimerId id) {
  auto it = state_->timers.find(id);
  if (it == state_->timers.end()) return;
  it->second->cancel();
  state_->timers.erase(it);
}

LoopClock::TimerId ManualClock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
  const TimerId id = nextId_++;
  timers_.emplace(id, Timer{now_ + delay, std::move(fn)});
  return id;
}

void ManualClock::cancel(TimerId id) { timers_.erase(id); }

void ManualClock::advance(std::chrono::milliseconds by) {
  const auto target = now_ + by;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      // Ids rise with scheduling and the map is ordered by id, so the strict < keeps the
      // earliest-scheduled of equal due times.
      if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    // The scan restarts after every call, so calls a callback schedules within the target run in
    // the same advance. From 0, with timers at 10 and 30, advance(20) runs the first with now() at
    // 10 and leaves now() at 20.
    now_ = next->second.due;
    auto fn = std::move(next->second.fn);
    timers_.erase(next);
    fn();
  }
  now_ = target;
}

}  // namespace orlavin::layout
