/*
 * Runs sentence cleaning and chapter marking on a thread of their own and hands the results to a
 * coroutine on the caller's executor. The worker posts its messages, wrapped in envelopes, into a
 * concurrent channel; EnrichmentStream::next receives them one at a time, passes progress to the
 * callback, returns batches, and turns the end, errors, thread failure and stop requests into
 * results. A stop_callback on the caller's token stops the worker and queues an abort envelope;
 * the destructor removes that callback, then stops and joins the thread and closes the channel.
 * runEnrichment calls next until the empty list and concatenates the batches.
 */
#include "core/text/enrichment_worker.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "core/text/segmenter.h"

namespace orlavin::text {

namespace {

// Messages as the caller's side sees them: the worker's own, plus the two that only the
// caller's side can observe (the thread ended; the caller asked to stop).
struct Envelope {
  // Worker carries an EnrichmentMessage; Exited is sent after the stages return normally, Died
  // when an exception escapes them, Aborted by the caller's stop callback.
  enum class Kind { Worker, Exited, Died, Aborted };
  Kind kind = Kind::Worker;
  EnrichmentMessage message;
  // Set only for Died: the exception's text, or "unknown".
  std::string failure;
};

using Channel = asio::experimental::concurrent_channel<void(asio::error_code, Envelope)>;

// Progress and batches are a few hundred messages per run on the longest books; a full buffer
// would only hold the worker's sends back, never lose one.
constexpr std::size_t kChannelCapacity = 4096;

// concurrent_channel takes sends from the worker thread; the completion handler ignores its error,
// so a send cancelled when the destructor closes the channel has no further effect.
void send(const std::shared_ptr<Channel>& channel, Envelope envelope) {
  channel->async_send(asio::error_code{}, std::move(envelope), [](asio::error_code) {});
}

EnrichmentMessage progressMessage(CompileStage stage, int done, int total) {
  EnrichmentMessage m;
  m.stage = stage;
  m.done = done;
  m.total = total;
  return m;
}

}  // namespace

void runEnrichmentStages(const EnrichmentInit& init, std::stop_token stop,
                         const std::function<void(EnrichmentMessage)>& post) {
  try {
    post(progressMessage(CompileStage::Sanitize, 0, 1));
    // Classify progress is counted in UTF-16 code units of raw content, not in sentences.
    const int rawTotal = static_cast<int>(init.rawContent.size());
    // Created once, so one marker sees every sentence in book order across all batches.
    ChapterMarker marker(init.tocBreakIndices);
    int n = 0;
    sentenceBatches<ChapterMarkedSentence>(
        init.rawContent, kFirstEnrichmentBatch, kEnrichmentBatch,
        [&](std::vector<ChapterMarkedSentence>&& batch, int rawDone) {
          // Sentences are marked in place before the batch moves into the message, so each batch
          // leaves the thread final.
          for (ChapterMarkedSentence& s : batch) marker.mark(s);
          n += static_cast<int>(batch.size());
          EnrichmentMessage m;
          m.kind = EnrichmentMessage::Kind::Batch;
          m.sentences = std::move(batch);
          post(std::move(m));
          // The tick follows its batch, so the caller gets the sentences before the percentage
          // that covers them.
          post(progressMessage(CompileStage::Classify, rawDone, rawTotal));
        },
        stop);
    // A stop ends the run without Done; the thread lambda then sends Exited.
    if (stop.stop_requested()) return;
    // Reported as n of n so the classify share reaches its end even when the last rawDone fell
    // short of rawTotal; a book without sentences gives 0 of 0.
    post(progressMessage(CompileStage::Classify, n, n));
    post(progressMessage(CompileStage::Mark, 0, 1));
    // Marking already happened batch by batch, so the mark stage is only two immediate ticks.
    post(progressMessage(CompileStage::Mark, 1, 1));
    EnrichmentMessage done;
    done.kind = EnrichmentMessage::Kind::Done;
    post(std::move(done));
  } catch (const std::exception& e) {
    EnrichmentMessage error;
    error.kind = EnrichmentMessage::Kind::Error;
    error.message = e.what();
    post(std::move(error));
  }
}

// The stream's state; the worker lambda holds only the channel and the input, never this struct.
struct EnrichmentStream::Shared {
  std::shared_ptr<Channel> channel;
  std::stop_token stop;
  EnrichmentProgress onProgress;
  std::optional<std::jthread> worker;
  // Engaged only when a worker was started, and emplaced after it, so the callback always finds a
  // thread to stop.
  std::optional<std::stop_callback<std::function<void()>>> onStop;
};

EnrichmentStream::EnrichmentStream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

Result<std::unique_ptr<EnrichmentStream>> EnrichmentStream::start(asio::any_io_executor executor,
                                                                  std::u16string rawContent,
                                                                  std::vector<int> tocBreakIndices,
                                                                  std::stop_token stop,
                                                                  EnrichmentProgress onProgress) {
  auto shared = std::make_shared<Shared>();
  shared->channel = std::make_shared<Channel>(executor, kChannelCapacity);
  shared->stop = stop;
  shared->onProgress = std::move(onProgress);
  // The input moves into a shared_ptr captured by the thread, so it lives as long as the worker
  // whatever happens to the stream.
  auto init = std::make_shared<EnrichmentInit>(EnrichmentInit{std::move(rawContent), std::move(tocBreakIndices)});
  // With stop already requested neither thread nor callback is created; next then answers
  // "aborted" from its own stop check.
  if (!stop.stop_requested()) {
    try {
      // jthread passes its own stop token as the first argument; that token, not the caller's, is
      // what the stages poll, and the callback below or the destructor stops it.
      shared->worker.emplace([channel = shared->channel, init](std::stop_token workerStop) {
        try {
          runEnrichmentStages(*init, workerStop, [&](EnrichmentMessage m) {
            send(channel, Envelope{Envelope::Kind::Worker, std::move(m), {}});
          });
          // Sent even after Done; next returns at Done, so this envelope is then never read.
          send(channel, Envelope{Envelope::Kind::Exited, {}, {}});
        } catch (const std::exception& e) {
          send(channel, Envelope{Envelope::Kind::Died, {}, e.what()});
        } catch (...) {
          send(channel, Envelope{Envelope::Kind::Died, {}, "unknown"});
        }
      });
    } catch (const std::system_error& e) {
      // std::jthread's constructor throws std::system_error when no thread can be started.
      return Error::of(std::string("[enrichmentClient] worker died: ") + e.what());
    }
    // A stop request from the caller ends the worker and answers the waiting side at once.
    Shared* raw = shared.get();
    // If the caller's token is stopped after the check above, the stop_callback constructor runs
    // the callback at once on this thread, where worker is already engaged.
    shared->onStop.emplace(stop, std::function<void()>([raw] {
      raw->worker->request_stop();
      send(raw->channel, Envelope{Envelope::Kind::Aborted, {}, {}});
    }));
  }
  return std::unique_ptr<EnrichmentStream>(new EnrichmentStream(std::move(shared)));
}

EnrichmentStream::~EnrichmentStream() {
  // Resetting first unregisters the callback and waits for one running on another thread, so it
  // can no longer use the raw Shared pointer or send after the channel closes.
  shared_->onStop.reset();
  // The stages check for a stop request every few hundred sentences, so this join is short.
  if (shared_->worker) {
    shared_->worker->request_stop();
    shared_->worker->join();
  }
  // Closing after the join cancels whatever is still queued or pending; no further sends can
  // arrive.
  shared_->channel->close();
}

asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> EnrichmentStream::next() {
  // Every later call also returns the empty list, which ends runEnrichment's loop.
  if (finished_) co_return std::vector<ChapterMarkedSentence>{};
  // Needed when stop was requested before start: there is then no worker and no Aborted envelope,
  // so waiting on the channel would never end.
  if (shared_->stop.stop_requested()) co_return Error::of("[enrichmentClient] aborted");
  for (;;) {
    // as_tuple delivers channel errors, such as a closed channel, as a value instead of an
    // exception.
    auto receive = shared_->channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    std::tuple<asio::error_code, Envelope> received = co_await std::move(receive);
    if (std::get<0>(received)) co_return Error::of("[enrichmentClient] worker died: " + std::get<0>(received).message());
    // A stop request wins over whatever the worker had already queued.
    if (shared_->stop.stop_requested()) co_return Error::of("[enrichmentClient] aborted");
    Envelope& envelope = std::get<1>(received);
    switch (envelope.kind) {
      case Envelope::Kind::Worker: {
        EnrichmentMessage& m = envelope.message;
        switch (m.kind) {
          case EnrichmentMessage::Kind::Progress:
            // Called on this coroutine's executor; the loop then waits for the next envelope.
            if (shared_->onProgress) shared_->onProgress(m.stage, m.done, m.total);
            break;
          case EnrichmentMessage::Kind::Batch:
            // An empty batch is skipped rather than returned, since an empty list means the stream
            // is finished.
            if (!m.sentences.empty()) co_return std::move(m.sentences);
            break;
          case EnrichmentMessage::Kind::Done:
            finished_ = true;
            co_return std::vector<ChapterMarkedSentence>{};
          case EnrichmentMessage::Kind::Error:
            co_return Error::of("[enrichmentClient] worker error: " + m.message);
        }
        break;
      }
      case Envelope::Kind::Aborted:
        co_return Error::of("[enrichmentClient] aborted");
      case Envelope::Kind::Died:
        co_return Error::of("[enrichmentClient] worker died: " + envelope.failure);
      case Envelope::Kind::Exited:
        // The thread ended without an answer; a stop request already queued its own message.
        if (!shared_->stop.stop_requested()) co_return Error::of("[enrichmentClient] worker died: unknown");
        break;
    }
  }
}

asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> runEnrichment(std::u16string rawContent,
                                                                          std::vector<int> tocBreakIndices,
                                                                          std::stop_token stop,
                                                                          EnrichmentProgress onProgress) {
  // Checked before starting, so no thread is created for a run that is already stopped.
  if (stop.stop_requested()) co_return Error::of("[enrichmentClient] aborted");
  auto executor = co_await asio::this_coro::executor;
  auto started = EnrichmentStream::start(executor, std::move(rawContent), std::move(tocBreakIndices), stop,
                                         std::move(onProgress));
  if (!started) co_return started.takeError();
  std::unique_ptr<EnrichmentStream> stream = std::move(started).value();
  std::vector<ChapterMarkedSentence> all;
  for (;;) {
    auto op = stream->next();
    auto batch = co_await std::move(op);
    // On any failure the collected sentences are dropped, and the stream's destructor joins the
    // worker as the coroutine returns.
    if (!batch) co_return batch.takeError();
    if (batch.value().empty()) break;
    // The first batch is moved in whole; later ones are appended element by element through move
    // iterators.
    if (all.empty()) {
      all = std::move(batch).value();
    } else {
      all.insert(all.end(), std::make_move_iterator(batch.value().begin()), std::make_move_iterator(batch.value().end()));
    }
  }
  co_return all;
}

}  // namespace orlavin::text
