#pragma once
// The search worker: one thread for the process holding the index of one book at a time
// (the slot), driven by messages and answering with messages.
//
// To the worker: build, restore, search, evict. From it: built, searchResult, error, and
// died when the thread ends on an unexpected failure. The worker handles one message at a
// time, in order; before building it looks at the messages already queued, and a build or
// restore for another book, or an evict, waiting there makes the build stop (the slot
// would be replaced anyway).

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/search/dual_search_engine.h"
#include "core/search/search_match.h"
#include "core/text/cached_sentence.h"

namespace orlavin::search {

struct BuildMessage {
  std::string bookId;
  std::string language;
  std::vector<text::CachedSentence> sentences;
};
struct RestoreMessage {
  std::string bookId;
  std::string language;
  std::vector<text::CachedSentence> sentences;
  SearchSections sections;
};
struct SearchMessage {
  long long requestId = 0;
  std::string bookId;
  std::u16string query;  // trimmed
  int maxHits = kDefaultMaxHits;
};
struct EvictMessage {};
using ToWorker = std::variant<BuildMessage, RestoreMessage, SearchMessage, EvictMessage>;

struct BuiltReply {
  std::string bookId;
  int sentences = 0;
  double buildMs = 0;
  std::string source;                     // "build" or "restore"
  std::optional<SearchSections> sections;  // after a build, when the slot was still that book's
};
struct SearchResultReply {
  long long requestId = 0;
  std::vector<AggregatedMatch> matches;
};
struct ErrorReply {
  std::string message;
  std::optional<long long> requestId;  // a failed search
  std::optional<std::string> bookId;   // a failed build or restore
};
struct DiedReply {
  std::string message;
};
using FromWorker = std::variant<BuiltReply, SearchResultReply, ErrorReply, DiedReply>;

std::string_view kindOf(const FromWorker& reply);  // "built", "searchResult", "error", "died"

// The worker's side of the slot, on the worker thread. `superseded` says whether a message
// already queued replaces the slot.
class SearchIndexCore {
 public:
  std::vector<FromWorker> handle(ToWorker message, const std::function<bool()>& superseded);

 private:
  struct Slot {
    std::string bookId;
    std::unique_ptr<DualSearchEngine> engine;
    bool ready = false;
  };
  std::vector<FromWorker> build(BuildMessage m, const std::function<bool()>& superseded);
  std::vector<FromWorker> restore(RestoreMessage m, const std::function<bool()>& superseded);
  std::vector<FromWorker> search(const SearchMessage& m);

  std::optional<Slot> slot_;
};

// The thread. Replies go to `sink` on the worker thread, in order. The destructor asks a
// running build to stop and joins the thread.
class SearchWorker {
 public:
  using Sink = std::function<void(FromWorker)>;
  explicit SearchWorker(Sink sink);
  ~SearchWorker();
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  void post(ToWorker message);

 private:
  void run();
  bool supersededLocked() const;

  Sink sink_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ToWorker> queue_;
  std::string currentBook_;  // of the build being handled
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orlavin::search
