#pragma once
// Draws share cards on a thread of its own, so that a card (a few hundred milliseconds for a
// long reflection) never holds up the core loop and the commands waiting on it.
//
// Threading: render() is called on the core loop and resumes there. The cards are drawn one
// at a time on the renderer's thread, which alone touches the fonts; they are loaded on the
// first card and loaded again on the next one when that failed (a font installed meanwhile
// is found). The destructor waits for the card being drawn and drops the ones still queued.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "core/base/result.h"
#include "core/share/share_card.h"

namespace orlavin::share {

class CardRenderer {
 public:
  explicit CardRenderer(std::vector<std::filesystem::path> fontFiles = defaultCardFontFiles());
  ~CardRenderer();
  CardRenderer(const CardRenderer&) = delete;
  CardRenderer& operator=(const CardRenderer&) = delete;

  // The card as a PNG file; fails as CardFonts::load and renderCardPng do.
  asio::awaitable<Result<std::string>> render(CardRequest request);

 private:
  struct State;
  std::shared_ptr<State> state_;
  asio::thread_pool thread_{1};
};

}  // namespace orlavin::share
