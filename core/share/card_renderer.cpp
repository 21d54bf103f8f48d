/*
 * render posts a card request to a one-thread pool, where State loads the fonts when needed and
 * draws. The result is then posted back to the caller's executor, which resumes the coroutine.
 * State is held through a shared_ptr, so a queued job keeps it alive on its own.
 */
#include "core/share/card_renderer.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace orlavin::share {

// Touched only on the renderer's thread.
struct CardRenderer::State {
  std::vector<std::filesystem::path> fontFiles;
  std::unique_ptr<CardFonts> fonts;

  Result<std::string> draw(const CardRequest& request) {
    // Fonts load on first use. A failed load leaves fonts empty, so the next card tries again.
    if (!fonts) {
      auto loaded = CardFonts::load(fontFiles);
      if (!loaded.ok()) return loaded.takeError();
      fonts = std::move(loaded).value();
    }
    return renderCardPng(*fonts, request);
  }
};

CardRenderer::CardRenderer(std::vector<std::filesystem::path> fontFiles) : state_(std::make_shared<State>()) {
  state_->fontFiles = std::move(fontFiles);
}

CardRenderer::~CardRenderer() {
  thread_.stop();
  thread_.join();
}

asio::awaitable<Result<std::string>> CardRenderer::render(CardRequest request) {
  auto caller = co_await asio::this_coro::executor;
  auto drawing = asio::async_initiate<const asio::use_awaitable_t<>, void(Result<std::string>)>(
      [this, caller, request = std::move(request)](auto handler) mutable {
        // Both posted lambdas reach the handler through one shared_ptr, and it is invoked once, on
        // the caller's executor.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        asio::post(thread_, [state = state_, caller, shared, request = std::move(request)]() mutable {
          Result<std::string> png = state->draw(request);
          asio::post(caller, [shared, png = std::move(png)]() mutable { std::move (*shared)(std::move(png)); });
        });
      },
      asio::use_awaitable);
  co_return co_await std::move(drawing);
}

}  // namespace orlavin::share
