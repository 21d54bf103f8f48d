#pragma once
// Sentence fixtures shared by the tests of this folder.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/base/result.h"

#include "core/text/cached_sentence.h"

namespace orlavin::layout::testing {

// One fixture sentence: its display text (the raw text is the same, plus `rawTail`), its
// paragraph and whether a chapter begins with it.
struct SentenceShape {
  std::u16string text;
  int paragraph = 0;
  bool heading = false;
  std::u16string rawTail = u"";
};

// Offsets laid end to end as the text pipeline does.
inline std::vector<text::ChapterMarkedSentence> marked(const std::vector<SentenceShape>& shapes) {
  std::vector<text::ChapterMarkedSentence> out;
  int raw = 0;
  int display = 0;
  for (const auto& shape : shapes) {
    text::ChapterMarkedSentence s;
    s.displayText = shape.text;
    s.rawText = shape.text + shape.rawTail;
    for (std::size_t i = 0; i < shape.text.size(); ++i) s.displayToRaw.push_back(static_cast<int>(i));
    s.paragraphIdx = shape.paragraph;
    s.rawStart = raw;
    s.displayStart = display;
    s.isChapterHeading = shape.heading;
    raw += static_cast<int>(s.rawText.size());
    display += static_cast<int>(s.displayText.size());
    out.push_back(std::move(s));
  }
  return out;
}

// The same as cached sentences of the given pages (page of each sentence in order).
inline std::vector<text::CachedSentence> cached(const std::vector<SentenceShape>& shapes, const std::vector<int>& pages,
                                                const std::string& hash = "hash") {
  std::vector<text::CachedSentence> out;
  auto base = marked(shapes);
  for (std::size_t i = 0; i < base.size(); ++i) {
    text::CachedSentence s;
    static_cast<text::ChapterMarkedSentence&>(s) = base[i];
    s.contentHash = hash;
    s.sentenceIdx = static_cast<int>(i);
    s.pageNumber = i < pages.size() ? pages[i] : 1;
    out.push_back(std::move(s));
  }
  return out;
}

// A core loop for tests. A spawned coroutine keeps the loop busy until it ends, so the loop
// is driven step by step: poll() runs what is ready now; runUntil() also waits for work of
// other threads (database replies) until the condition holds.
class Loop {
 public:
  asio::io_context ctx;

  template <class T>
  std::shared_ptr<std::optional<T>> spawn(asio::awaitable<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    asio::co_spawn(
        ctx, [out, task = std::move(task)]() mutable -> asio::awaitable<void> { out->emplace(co_await std::move(task)); },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
    return out;
  }
  std::shared_ptr<bool> spawnVoid(asio::awaitable<void> task) {
    auto done = std::make_shared<bool>(false);
    asio::co_spawn(
        ctx, [done, task = std::move(task)]() mutable -> asio::awaitable<void> {
          co_await std::move(task);
          *done = true;
        },
        [](std::exception_ptr e) {
          if (e) std::rethrow_exception(e);
        });
    return done;
  }

  void poll() {
    ctx.restart();
    ctx.poll();
  }

  template <class Pred>
  void runUntil(Pred done) {
    ctx.restart();
    while (!done()) {
      // A guard against a hang, not a measurement: nothing in these tests takes seconds.
      if (ctx.run_one_for(std::chrono::seconds(20)) == 0) throw std::runtime_error("nothing happened for 20 s");
    }
  }

  // Spawns and answers the result once it is there.
  template <class T>
  T run(asio::awaitable<T> task) {
    auto out = spawn(std::move(task));
    runUntil([&] { return out->has_value(); });
    return std::move(**out);
  }
};

template <class T>
T ok(Result<T> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
  return std::move(result).value();
}
inline void ok(Result<void> result) {
  if (!result.ok()) throw std::runtime_error("unexpected failure: " + result.error().message);
}

inline std::u16string units(int n, char16_t c = u'x') { return std::u16string(static_cast<std::size_t>(n), c); }

}  // namespace orlavin::layout::testing
