/*
 * Runs the search index on its own thread. post() queues messages under a mutex; run() takes them
 * one at a time, and SearchIndexCore builds, restores, searches or evicts the single slot,
 * returning replies for the sink. During a build, the superseded check locks the mutex and scans
 * the queue for an evict or a build or restore of another book, so the build can give up early;
 * currentBook_, set when a build or restore is taken, is what the scan compares against.
 */
#include "core/search/search_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::search {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// How many sentences are indexed between two looks at the queue.
constexpr std::size_t kSupersededCheckEvery = 256;

}  // namespace

std::string_view kindOf(const FromWorker& reply) {
  // The cases follow the order of FromWorker's alternatives, so the two must change together.
  switch (reply.index()) {
    case 0: return "built";
    case 1: return "searchResult";
    case 2: return "error";
    default: return "died";
  }
}

std::vector<FromWorker> SearchIndexCore::handle(ToWorker message, const std::function<bool()>& superseded) {
  if (auto* m = std::get_if<BuildMessage>(&message)) return build(std::move(*m), superseded);
  if (auto* m = std::get_if<RestoreMessage>(&message)) return restore(std::move(*m), superseded);
  if (auto* m = std::get_if<SearchMessage>(&message)) return search(*m);
  // Only EvictMessage is left here: the slot is dropped and no reply is sent.
  slot_.reset();  // evict
  return {};
}

std::vector<FromWorker> SearchIndexCore::build(BuildMessage m, const std::function<bool()>& superseded) {
  const auto start = Clock::now();
  if (slot_ && slot_->bookId == m.bookId && slot_->ready) {
    // Already there: said again, so that a main side waiting on a newer slot of the same
    // book hears it.
    return {BuiltReply{m.bookId, static_cast<int>(slot_->engine->sentenceCount()), 0, "build", std::nullopt}};
  }
  // The old slot goes first, so a failed or abandoned build leaves no slot rather than another
  // book's index.
  slot_.reset();
  if (superseded()) return {};
  auto engine = DualSearchEngine::create(m.language);
  if (!engine) return {ErrorReply{engine.error().message, std::nullopt, m.bookId}};
  slot_ = Slot{m.bookId, std::move(engine).value(), false};
  for (std::size_t i = 0; i < m.sentences.size(); ++i) {
    // Checked at the first sentence and every 256th after, since each check takes the mutex and
    // scans the whole queue. Stopping early sends no reply.
    if (i % kSupersededCheckEvery == 0 && superseded()) {
      slot_.reset();
      return {};
    }
    if (auto added = slot_->engine->add(m.sentences[i]); !added) {
      slot_.reset();
      return {ErrorReply{added.error().message, std::nullopt, m.bookId}};
    }
  }
  if (auto finished = slot_->engine->finishBuild(); !finished) {
    slot_.reset();
    return {ErrorReply{finished.error().message, std::nullopt, m.bookId}};
  }
  slot_->ready = true;
  const double buildMs = msSince(start);
  log::info("[searchIndex] built " + dumpJson(nlohmann::json{{"bookId", m.bookId},
                                                    {"sentences", m.sentences.size()},
                                                    {"ms", static_cast<long long>(buildMs)}}));
  // A failed export is logged and the build is still reported, only without sections.
  BuiltReply reply{m.bookId, static_cast<int>(m.sentences.size()), buildMs, "build", std::nullopt};
  if (auto sections = slot_->engine->exportSections(); sections) {
    reply.sections = std::move(sections).value();
  } else {
    log::warn("[searchIndex] export failed " + dumpJson(nlohmann::json{{"error", sections.error().message}}));
  }
  return {std::move(reply)};
}

std::vector<FromWorker> SearchIndexCore::restore(RestoreMessage m, const std::function<bool()>& superseded) {
  const auto start = Clock::now();
  if (slot_ && slot_->bookId == m.bookId && slot_->ready) {
    return {BuiltReply{m.bookId, static_cast<int>(slot_->engine->sentenceCount()), 0, "restore", std::nullopt}};
  }
  slot_.reset();
  if (superseded()) return {};
  auto engine = DualSearchEngine::create(m.language);
  if (!engine) return {ErrorReply{engine.error().message, std::nullopt, m.bookId}};
  if (auto imported = (*engine)->importSections(m.sections); !imported) {
    // A stored index that cannot be read is built again, and the new one replaces it.
    log::warn("[searchIndex] restore failed, building " +
              dumpJson(nlohmann::json{{"bookId", m.bookId}, {"error", imported.error().message}}));
    // The fallback build's superseded check still compares with currentBook_, which run() set to
    // this book on taking the restore.
    return build(BuildMessage{std::move(m.bookId), std::move(m.language), std::move(m.sentences)}, superseded);
  }
  // No superseded check is made in this loop, unlike the build loop, and the slot is ready at
  // once.
  for (const auto& s : m.sentences) (*engine)->hydrateSentence(s);
  slot_ = Slot{m.bookId, std::move(engine).value(), true};
  const double buildMs = msSince(start);
  log::info("[searchIndex] built " + dumpJson(nlohmann::json{{"bookId", m.bookId},
                                                    {"sentences", m.sentences.size()},
                                                    {"source", "restore"},
                                                    {"ms", static_cast<long long>(buildMs)}}));
  return {BuiltReply{m.bookId, static_cast<int>(m.sentences.size()), buildMs, "restore", std::nullopt}};
}

std::vector<FromWorker> SearchIndexCore::search(const SearchMessage& m) {
  // Messages are handled in order, so a slot is never half built here: it is this book's
  // and ready, or it is not this book's.
  if (text::isBlank(m.query) || !slot_ || slot_->bookId != m.bookId || !slot_->ready) {
    return {SearchResultReply{m.requestId, {}}};
  }
  auto matches = slot_->engine->search(text::trim(m.query), m.maxHits > 0 ? m.maxHits : kDefaultMaxHits);
  if (!matches) return {ErrorReply{matches.error().message, m.requestId, std::nullopt}};
  return {SearchResultReply{m.requestId, aggregateConsecutive(std::move(matches).value())}};
}

SearchWorker::SearchWorker(Sink sink) : sink_(std::move(sink)) {
  // thread_ is the last member and is started in the body, so every other member is initialised
  // before run() reads it.
  thread_ = std::thread([this] { run(); });
}

SearchWorker::~SearchWorker() {
  {
    std::lock_guard lock(mutex_);
    // Setting stopping_ under the lock wakes run() out of its wait. It also makes the superseded
    // check return true, so a running build stops at its next check.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SearchWorker::post(ToWorker message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
  }
  wake_.notify_one();
}

bool SearchWorker::supersededLocked() const {
  // Stopping counts as superseded, so the destructor does not wait for a whole build.
  if (stopping_) return true;
  for (const ToWorker& queued : queue_) {
    if (std::holds_alternative<EvictMessage>(queued)) return true;
    // A queued build of the same book does not stop the current one; that later build then answers
    // from the ready slot.
    if (const auto* b = std::get_if<BuildMessage>(&queued); b && b->bookId != currentBook_) return true;
    if (const auto* r = std::get_if<RestoreMessage>(&queued); r && r->bookId != currentBook_) return true;
  }
  return false;
}

void SearchWorker::run() {
  // Indexing a book is background work: on a machine with few cores it must not slow the
  // layout of the pages the reader waits for, nor the window. A niced thread still runs at
  // full speed when nothing else wants the cores.
  constexpr int kBackgroundNice = 10;
  // The id comes from gettid, so on Linux only this thread is niced, not the whole process; a
  // failure only logs.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice) != 0)
    log::warn("[searchWorker] could not lower the indexing thread's priority");
  SearchIndexCore core;
  for (;;) {
    ToWorker message;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping wins over queued messages: anything still queued is dropped unanswered.
      if (stopping_) return;
      message = std::move(queue_.front());
      queue_.pop_front();
      // currentBook_ is set before the lock is released, so any check during this build compares
      // queued messages with this book.
      if (const auto* b = std::get_if<BuildMessage>(&message)) currentBook_ = b->bookId;
      if (const auto* r = std::get_if<RestoreMessage>(&message)) currentBook_ = r->bookId;
    }
    std::vector<FromWorker> replies;
    try {
      replies = core.handle(std::move(message), [this] {
        std::lock_guard lock(mutex_);
        return supersededLocked();
      });
    } catch (const std::exception& e) {
      sink_(DiedReply{e.what()});
      return;
    } catch (...) {
      sink_(DiedReply{"unknown"});
      return;
    }
    // Replies are sent outside the lock, so the sink may call post() without deadlock.
    for (auto& reply : replies) sink_(std::move(reply));
  }
}

}  // namespace orlavin::search
