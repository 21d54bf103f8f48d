#pragma once
// Saving the reading position while the user reads: the anchor follows the page shown, and
// the position is saved at most once per kAnchorSaveInterval; the last position of a burst
// of page turns is saved at the end of its window. When the reader closes, a pending save is
// carried out at once rather than dropped, and the close waits for the saves under way.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include "core/layout/anchor_service.h"
#include "core/layout/loop_clock.h"
#include "core/layout/page.h"

namespace orlavin::layout {

inline constexpr std::chrono::milliseconds kAnchorSaveInterval{5'000};

class AnchorAutoSave {
 public:
  AnchorAutoSave(asio::any_io_executor executor, std::shared_ptr<LoopClock> clock);
  ~AnchorAutoSave();
  AnchorAutoSave(const AnchorAutoSave&) = delete;
  AnchorAutoSave& operator=(const AnchorAutoSave&) = delete;

  // The anchor service or the page shown changed. With both present, the anchor moves to the
  // page and a save is made now or scheduled for the end of the current window.
  void update(const std::shared_ptr<AnchorService>& service, const std::optional<Page>& page);
  // The window is hidden or about to unload: the unload-safe send (a pending save stays).
  void onHidden();
  // The reader closes: a pending save runs now; nothing is scheduled afterwards. Completes
  // once every save started so far has finished.
  asio::awaitable<void> flush();

  bool savePending() const { return pending_.has_value(); }

 private:
  // Saves under way, shared with them: a save may finish after this object is gone.
  struct InFlight {
    int count = 0;
    std::vector<std::shared_ptr<asio::steady_timer>> waiters;  // cancelled when count reaches 0
  };

  void startSave(std::shared_ptr<AnchorService> service);

  asio::any_io_executor executor_;
  std::shared_ptr<LoopClock> clock_;
  std::optional<std::chrono::milliseconds> lastSave_;
  std::optional<LoopClock::TimerId> pending_;
  std::shared_ptr<AnchorService> service_;
  std::shared_ptr<InFlight> inFlight_ = std::make_shared<InFlight>();
};

}  // namespace orlavin::layout
