#pragma once
// The network thread: one thread that owns one libcurl multi handle and runs every HTTP
// transfer of the process. Transfers are started from any thread; their completions run on
// the network thread (start) or on the caller's executor (asyncTransfer). Cancelling wakes
// the multi loop with curl_multi_wakeup, so a cancelled transfer ends at once instead of at
// its next progress callback.
//
// The thread is created by the constructor and joined by shutdown() or the destructor. The
// object must outlive every transfer started on it and every executor that awaits one must
// outlive the object (completions are posted to it until shutdown returns).

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/net/cancel_token.h"

namespace orlavin::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What happens to a transfer still running when the network thread shuts down.
enum class OnShutdown {
  Cancel,  // ends at once as cancelled
  Drain,   // may finish, within the shutdown's drain limit (unload-time sends)
};

enum class TransferOutcome { Completed, TimedOut, Cancelled, Failed };

struct TransferRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;  // sent in this order; names and values must hold no CR, LF or NUL
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10'000};  // the whole transfer, connection included
  OnShutdown onShutdown = OnShutdown::Cancel;
  std::optional<CancelToken> cancel;
};

struct TransferResult {
  TransferOutcome outcome = TransferOutcome::Failed;
  int status = 0;          // the HTTP status when Completed
  HeaderList headers;      // of the final response; names in lower case
  std::string body;        // raw bytes
  std::string effectiveUrl;
  std::string error;       // the transport's message when Failed
  std::chrono::steady_clock::duration elapsed{};
};

inline constexpr std::chrono::milliseconds kDefaultDrainLimit{2'000};
// A reply larger than this fails instead of exhausting memory.
inline constexpr std::size_t kMaxResponseBytes = 512u << 20;

class NetworkThread {
 public:
  using Completion = std::function<void(TransferResult)>;

  NetworkThread();
  ~NetworkThread();  // shutdown() with the default drain limit
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // Stops taking transfers, cancels every transfer marked Cancel, lets those marked Drain run
  // until they finish or `drainLimit` passes (then cancels them), and joins the thread. Every
  // completion has run when it returns. Idempotent; not from the network thread.
  void shutdown(std::chrono::milliseconds drainLimit = kDefaultDrainLimit);

  // A fresh id for start(); ids are unique within this object.
  std::uint64_t newTransferId();

  // Thread-safe. Queues the transfer; `done` runs exactly once, on the network thread.
  // Returns false (and never calls `done`) once shutdown has begun.
  bool start(std::uint64_t id, TransferRequest request, Completion done);

  // Thread-safe. Ends the transfer at once with TransferOutcome::Cancelled; an id that has
  // already finished (or never existed) is ignored.
  void cancel(std::uint64_t id);

  // Transfers started and not yet completed.
  std::size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs a transfer and completes on the handler's associated executor with TransferResult.
// Honours the handler's cancellation slot (any cancellation type ends the transfer at once).
// With asio::use_awaitable: `TransferResult r = co_await asyncTransfer(net, req, asio::use_awaitable);`
template <class CompletionToken>
auto asyncTransfer(NetworkThread& network, TransferRequest request, CompletionToken&& token) {
  return asio::async_initiate<CompletionToken, void(TransferResult)>(
      [&network](auto handler, TransferRequest request) {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        using WorkGuard = decltype(work);
        struct Operation {
          Handler handler;
          WorkGuard work;
        };
        auto op = std::make_shared<Operation>(Operation{std::move(handler), std::move(work)});
        const std::uint64_t id = network.newTransferId();
        if (slot.is_connected()) slot.assign([&network, id](asio::cancellation_type) { network.cancel(id); });
        auto complete = [op, slot](TransferResult result) mutable {
          auto executor = op->work.get_executor();
          asio::post(executor, [op, slot, result = std::move(result)]() mutable {
            if (slot.is_connected()) slot.clear();
            Handler h = std::move(op->handler);
            op->work.reset();
            std::move(h)(std::move(result));
          });
        };
        if (!network.start(id, std::move(request), complete)) {
          TransferResult refused;
          refused.error = "The network is shut down";
          complete(std::move(refused));
        }
      },
      token, std::move(request));
}

}  // namespace orlavin::net
