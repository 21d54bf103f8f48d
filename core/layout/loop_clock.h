#pragma once
// Time on the core loop: the current time and delayed calls (the pagination kick-off delays,
// the reading-position throttle). Injected so that tests move time by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <asio/any_io_executor.hpp>

namespace orlavin::layout {

class LoopClock {
 public:
  using TimerId = std::uint64_t;

  virtual ~LoopClock() = default;
  // Monotonic milliseconds.
  virtual std::chrono::milliseconds now() const = 0;
  // Calls `fn` on the loop after `delay`, unless cancelled first.
  virtual TimerId callAfter(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Cancelling an unknown or finished timer does nothing.
  virtual void cancel(TimerId id) = 0;
};

// Real time through Asio timers on the loop's executor.
class SteadyLoopClock final : public LoopClock {
 public:
  explicit SteadyLoopClock(asio::any_io_executor executor);
  ~SteadyLoopClock() override;

  std::chrono::milliseconds now() const override;
  TimerId callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Time that moves only when told: advance() runs the due calls in order of their due time
// (then of scheduling), with now() at each call's due time.
class ManualClock final : public LoopClock {
 public:
  std::chrono::milliseconds now() const override { return now_; }
  TimerId callAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;

  void advance(std::chrono::milliseconds by);
  std::size_t pending() const { return timers_.size(); }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::function<void()> fn;
  };
  std::chrono::milliseconds now_{0};
  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
};

}  // namespace orlavin::layout
