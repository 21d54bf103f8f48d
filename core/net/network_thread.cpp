/*
 * Runs every HTTP transfer on one background thread that drives a libcurl multi handle. start
 * builds a Transfer (easy handle, header list, callbacks) on the caller's thread and queues it
 * under incomingMutex; cancellations go to a separate id list under cancelMutex, and both paths
 * wake the loop. Each pass of run swaps both queues out, adds new transfers before applying
 * cancellations, performs I/O, and passes each ended transfer to finish. finish unsubscribes the
 * token, frees the handle and calls the completion on the network thread. Shutdown sets stopping
 * with a drain deadline; the loop then ends Cancel transfers at once, Drain ones at the deadline,
 * and exits when none remain.
 */
#include "core/net/network_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/log/log_facility.h"

namespace orlavin::net {

namespace {

using Clock = std::chrono::steady_clock;

// Passed to CURLMOPT_MAXCONNECTS in the constructor as the number of connections the multi handle
// may keep open for reuse.
constexpr int kConnectionCacheSize = 32;

// call_once makes several NetworkThread objects built at once initialise libcurl a single time.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The explicit length of 3 puts the NUL into the set; a plain literal would end the set at the
// NUL.
bool hasControlChars(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
// which is undefined.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Matches names without regard to case; lowerName must already be lower case.
bool hasHeader(const HeaderList& headers, std::string_view lowerName) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lowerAscii(h.first) == lowerName; });
}

// Strips spaces and tabs at both ends, and CR and LF at the end, so a raw header line loses its
// line ending.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// One transfer's state, owned by a unique_ptr from start until finish. Its address goes to libcurl
// as the private pointer and as callback data, so it must not move while the easy handle is in
// use; the heap allocation ensures this.
struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headerLines = nullptr;
  TransferRequest request;
  NetworkThread::Completion done;
  TransferResult result;
  Clock::time_point started;
  // Returned by the token's subscribe in start and handed back to unsubscribe in finish.
  std::uint64_t cancelSubscription = 0;
  // Tells onDone that a write error came from the size limit rather than from libcurl.
  bool tooLarge = false;
  // libcurl writes a failure message here; onDone prefers it to the generic text of the result
  // code.
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Frees the easy handle before the header list it points to. Every path that added the handle to
  // the multi handle removes it before the Transfer is destroyed.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headerLines) curl_slist_free_all(headerLines);
  }

  // Appends each chunk unless the total would pass kMaxResponseBytes (536,870,912). For example,
  // 536,870,000 bytes held plus a 1,000-byte chunk gives 536,871,000, so the chunk is refused and
  // tooLarge is set.
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (self->result.body.size() + n > kMaxResponseBytes) {
      self->tooLarge = true;
      return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    self->result.body.append(data, n);
    return n;
  }

  // Keeps only lines with a colon, name lower-cased and both parts trimmed: "Content-Type:
  // text/html" becomes ("content-type", "text/html"). The blank line ending the headers has no
  // colon and is skipped. Clearing at each status line leaves only the final response's headers.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // A new status line starts the headers of another response (after a redirect or a 100).
    if (line.starts_with("HTTP/")) {
      self->result.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->result.headers.emplace_back(lowerAscii(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }
};

// The fields marked guarded are touched from callers' threads and the network thread; active is
// touched only on the network thread.
struct NetworkThread::Impl {
  CURLM* multi = nullptr;
  std::thread thread;
  std::atomic<std::uint64_t> nextId{1};
  // Raised in start under incomingMutex and lowered in finish before the completion runs, so a
  // transfer whose prepare failed is counted too.
  std::atomic<std::size_t> inFlight{0};

  // Lock order: incomingMutex before cancelMutex. A token's callback takes only cancelMutex.
  std::mutex incomingMutex;
  std::vector<std::unique_ptr<Transfer>> incoming;  // guarded by incomingMutex
  // Once set, start refuses new transfers and run begins ending active ones.
  bool stopping = false;                            // guarded by incomingMutex
  Clock::time_point drainDeadline;                  // guarded by incomingMutex
  std::mutex cancelMutex;
  // May hold ids that already finished or never existed; removeAndFinish ignores them.
  std::vector<std::uint64_t> cancels;  // guarded by cancelMutex

  std::mutex joinMutex;  // serialises shutdown()

  // Network thread only.
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;

  // Interrupts curl_multi_poll from any thread, so new transfers, cancellations or shutdown are
  // seen without waiting out the poll.
  void wake() { curl_multi_wakeup(multi); }

  // Takes only cancelMutex, which the lock order allows a token callback to take even while start
  // holds incomingMutex.
  void requestCancel(std::uint64_t id) {
    {
      std::lock_guard lock(cancelMutex);
      cancels.push_back(id);
    }
    wake();
  }

  // Runs on the caller's thread. A header with an empty name, a colon in the name, or CR, LF or
  // NUL anywhere leaves easy null and an error that takeQueued reports as Failed. A value
  // containing a line break gives "Invalid request header: X-Test"; a bad name is shown as
  // (unprintable) so the message holds no line break.
  std::unique_ptr<Transfer> prepare(std::uint64_t id, TransferRequest request, Completion done) {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->done = std::move(done);
    t->started = Clock::now();
    t->easy = curl_easy_init();
    if (!t->easy) {
      t->result.error = "Out of memory: cannot create a transfer";
      return t;
    }
    const TransferRequest& r = t->request;
    for (const auto& [name, value] : r.headers) {
      if (name.empty() || hasControlChars(name) || hasControlChars(value) || name.find(':') != std::string::npos) {
        t->result.error = "Invalid request header: " + std::string(hasControlChars(name) ? "(unprintable)" : name);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        return t;
      }
      t->headerLines = curl_slist_append(t->headerLines, (name + ": " + value).c_str());
    }
    CURL* e = t->easy;
    // onDone recovers the Transfer from this private pointer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Keeps libcurl from using signals for time-outs, which is required when it runs on a thread
    // other than the main one.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed, for the first request and for every redirect.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Follows up to 10 redirects; finish reports the final address as effectiveUrl.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // gzip, not brotli: a server compressing a large reply (a book's text) with brotli at its
    // default, highest quality takes seconds — 3 to 8 s for a 1.3 MB book from our cloud
    // service — where gzip takes tens of milliseconds and is hardly larger.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // A limit of 0 would mean no time-out at all for libcurl, so 0 or a negative value becomes 1
    // ms.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, r.timeout.count())));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());

    const std::string& m = r.method;
    const bool bodyless = m == "GET" || m == "HEAD" || m == "DELETE" || m == "OPTIONS";
    // GET and HEAD are set explicitly. POST is implied by POSTFIELDS below, and any other method,
    // such as PUT or DELETE, is sent as a custom request.
    if (m == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m != "POST") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    // A body is sent whenever one is given, and always for POST, PUT and other methods outside the
    // bodyless four. A PUT with no body therefore sends zero bytes.
    if (r.body || !bodyless) {
      // A POST or PUT without a body still says Content-Length: 0, as browsers do.
      static const char kNoBytes[] = "";
      // The size is set explicitly so the body is never measured as a C string, and binary bodies
      // keep their length.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body ? r.body->size() : 0));
      // POSTFIELDS does not copy the data. The body lives in the Transfer's own request until the
      // handle is freed.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body ? r.body->data() : kNoBytes);
      // libcurl would add a form content type and "Expect: 100-continue" on its own.
      if (!hasHeader(r.headers, "content-type")) t->headerLines = curl_slist_append(t->headerLines, "Content-Type:");
      t->headerLines = curl_slist_append(t->headerLines, "Expect:");
    }
    // The list stays owned by the Transfer and is freed in its destructor after the handle.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerLines);
    return t;
  }

  // Always runs on the network thread. The effective address falls back to the request's address
  // when no handle exists or libcurl gave none.
  void finish(std::unique_ptr<Transfer> t, TransferOutcome outcome) {
    t->result.outcome = outcome;
    t->result.elapsed = Clock::now() - t->started;
    if (t->easy) {
      char* url = nullptr;
      if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) t->result.effectiveUrl = url;
    }
    if (t->result.effectiveUrl.empty()) t->result.effectiveUrl = t->request.url;
    if (outcome != TransferOutcome::Completed) {
      // A time-out, cancellation or failure never reports a status, even if one arrived before the
      // end.
      t->result.status = 0;
    }
    // Unsubscribing stops a later cancel on the token from reaching this finished transfer.
    if (t->request.cancel) t->request.cancel->unsubscribe(t->cancelSubscription);
    Completion done = std::move(t->done);
    TransferResult result = std::move(t->result);
    t.reset();  // frees the easy handle before the caller hears of the end
    // Lowered before the completion runs, so a completion or a waiting future sees this transfer
    // no longer counted.
    inFlight.fetch_sub(1);
    // A throwing completion is logged and swallowed. Otherwise the exception would escape the
    // thread's function and terminate the process while other transfers are pending.
    try {
      done(std::move(result));
    } catch (const std::exception& e) {
      log::error(std::string("[network] a completion failed: ") + e.what());
    } catch (...) {
      log::error("[network] a completion failed");
    }
  }

  // An id that is not active, because it already finished or never existed, does nothing.
  void removeAndFinish(std::uint64_t id, TransferOutcome outcome) {
    auto it = active.find(id);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    finish(std::move(t), outcome);
  }

  // CURLE_OK is Completed with whatever HTTP status arrived, 4xx and 5xx included. A libcurl
  // time-out is TimedOut, and anything else is Failed with the size-limit message, the error
  // buffer or the code's text. A partial body and headers are dropped unless Completed.
  void onDone(CURLMsg* msg) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
    if (!raw) return;
    auto it = active.find(raw->id);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    const CURLcode code = msg->data.result;
    TransferOutcome outcome = TransferOutcome::Completed;
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->result.status = static_cast<int>(status);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      outcome = TransferOutcome::TimedOut;
    } else {
      outcome = TransferOutcome::Failed;
      if (t->tooLarge) t->result.error = "The reply is larger than " + std::to_string(kMaxResponseBytes) + " bytes";
      else t->result.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
    }
    if (outcome != TransferOutcome::Completed) {
      t->result.body.clear();
      t->result.headers.clear();
    }
    finish(std::move(t), outcome);
  }

  // Takes queued transfers and cancellations; returns whether shutdown has begun.
  bool takeQueued(Clock::time_point& deadline) {
    // Both queues are swapped out in one critical section, and the work happens outside the locks.
    std::vector<std::unique_ptr<Transfer>> started;
    std::vector<std::uint64_t> cancelled;
    bool stop = false;
    {
      std::lock_guard lock(incomingMutex);
      started.swap(incoming);
      {
        std::lock_guard cancelLock(cancelMutex);
        cancelled.swap(cancels);
      }
      stop = stopping;
      deadline = drainDeadline;
    }
    // New transfers are added before cancellations are applied. A cancel queued together with its
    // transfer therefore finds it in active.
    for (auto& t : started) {
      if (!t->easy) {
        finish(std::move(t), TransferOutcome::Failed);
        continue;
      }
      CURLMcode added = curl_multi_add_handle(multi, t->easy);
      if (added != CURLM_OK) {
        t->result.error = curl_multi_strerror(added);
        finish(std::move(t), TransferOutcome::Failed);
        continue;
      }
      const std::uint64_t id = t->id;
      active.emplace(id, std::move(t));
    }
    for (std::uint64_t id : cancelled) removeAndFinish(id, TransferOutcome::Cancelled);
    return stop;
  }

  void run() {
    for (;;) {
      Clock::time_point deadline;
      const bool stop = takeQueued(deadline);
      if (stop) {
        std::vector<std::uint64_t> ending;
        // Transfers marked Cancel end on the first pass after shutdown. With a 2,000 ms drain
        // limit, a Drain transfer still running 2,000 ms after shutdown() was called is cancelled
        // on the next pass.
        const bool late = Clock::now() >= deadline;
        for (const auto& [id, t] : active)
          if (late || t->request.onShutdown == OnShutdown::Cancel) ending.push_back(id);
        for (std::uint64_t id : ending) removeAndFinish(id, TransferOutcome::Cancelled);
        // The loop exits only when stopping is set and nothing is active. incoming is empty then,
        // because start checks stopping under the same lock that takeQueued swaps with.
        if (active.empty()) break;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      // Each ended transfer yields one CURLMSG_DONE, and onDone removes its handle from the multi
      // handle.
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) onDone(msg);
      }
      // The idle wait; wake() cuts it short whenever work arrives.
      int waitMs = 1000;
      if (stop) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // During shutdown the wait is capped at 100 ms and at the time left, so the deadline is
        // checked promptly; a passed deadline gives 0.
        waitMs = static_cast<int>(std::clamp<std::int64_t>(left, 0, 100));
      }
      curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
  }
};

NetworkThread::NetworkThread() : impl_(std::make_unique<Impl>()) {
  initCurlOnce();
  impl_->multi = curl_multi_init();
  // Throwing here frees impl_ before any thread has started.
  if (!impl_->multi) throw std::runtime_error("libcurl: cannot create a multi handle");
  // libcurl's default cache holds four connections per transfer currently added; since every
  // transfer's handle is removed when it ends, that limit shrinks between requests and closes
  // connections that the next requests would have reused.
  curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kConnectionCacheSize));
  // The thread holds the raw Impl pointer; it stays valid because the destructor joins the thread
  // before impl_ is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

NetworkThread::~NetworkThread() {
  // Joins the thread before the multi handle is cleaned up, so the loop never touches a freed
  // handle.
  shutdown();
  curl_multi_cleanup(impl_->multi);
}

void NetworkThread::shutdown(std::chrono::milliseconds drainLimit) {
  // Concurrent or repeated calls queue here; once the thread is joined, later calls return at
  // once.
  std::lock_guard joinLock(impl_->joinMutex);
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->incomingMutex);
    impl_->stopping = true;
    // The drain limit is measured from this call, not from when the loop notices it.
    impl_->drainDeadline = Clock::now() + drainLimit;
  }
  impl_->wake();
  impl_->thread.join();
}

// fetch_add returns the old value, so ids run 1, 2, 3 within this object.
std::uint64_t NetworkThread::newTransferId() { return impl_->nextId.fetch_add(1); }

bool NetworkThread::start(std::uint64_t id, TransferRequest request, Completion done) {
  // Copied before request is moved into prepare, so the token is still at hand for subscribing.
  std::optional<CancelToken> token = request.cancel;
  // Built outside the lock. A rejected header or a failed handle still yields a Transfer, which
  // takeQueued ends as Failed with its error.
  std::unique_ptr<Transfer> t = impl_->prepare(id, std::move(request), std::move(done));
  {
    std::lock_guard lock(impl_->incomingMutex);
    // Returning here destroys the prepared Transfer without calling done and without counting it
    // in flight.
    if (impl_->stopping) return false;
    // Subscribed under the lock, before the transfer becomes visible, so a cancellation that
    // races with the start is always seen together with (or after) the transfer itself.
    if (token) t->cancelSubscription = token->subscribe([impl = impl_.get(), id] { impl->requestCancel(id); });
    impl_->inFlight.fetch_add(1);
    impl_->incoming.push_back(std::move(t));
  }
  impl_->wake();
  return true;
}

// Only queues the id; an id that is not active when the loop reads it is ignored.
void NetworkThread::cancel(std::uint64_t id) { impl_->requestCancel(id); }

std::size_t NetworkThread::inFlight() const { return impl_->inFlight.load(); }

}  // namespace orlavin::net
