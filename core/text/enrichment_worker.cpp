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
  enum class Kind { Worker, Exited, Died, Aborted };
  Kind kind = Kind::Worker;
  EnrichmentMessage message;
  std::string failure;
};

using Channel = asio::experimental::concurrent_channel<void(asio::error_code, Envelope)>;

// Progress is at most about 110 messages per run; the buffer never fills.
constexpr std::size_t kChannelCapacity = 4096;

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
    // One list of the final record type goes through every stage, in place.
    post(progressMessage(CompileStage::Sanitize, 0, 1));
    std::vector<ChapterMarkedSentence> sentences = sentencesFromRawAs<ChapterMarkedSentence>(init.rawContent, stop);
    if (stop.stop_requested()) return;
    post(progressMessage(CompileStage::Sanitize, 1, 1));

    const int n = static_cast<int>(sentences.size());
    classifyInPlace(
        init.rawContent, sentences,
        [&](int done, int total) { post(progressMessage(CompileStage::Classify, done, total)); }, stop);
    if (stop.stop_requested()) return;
    post(progressMessage(CompileStage::Classify, n, n));

    post(progressMessage(CompileStage::Mark, 0, 1));
    markChapterHeadingsInPlace(sentences, init.tocBreakIndices);
    post(progressMessage(CompileStage::Mark, 1, 1));

    EnrichmentMessage done;
    done.kind = EnrichmentMessage::Kind::Done;
    done.sentences = std::move(sentences);
    post(std::move(done));
  } catch (const std::exception& e) {
    EnrichmentMessage error;
    error.kind = EnrichmentMessage::Kind::Error;
    error.message = e.what();
    post(std::move(error));
  }
}

asio::awaitable<Result<std::vector<ChapterMarkedSentence>>> runEnrichment(std::u16string rawContent,
                                                                          std::vector<int> tocBreakIndices,
                                                                          std::stop_token stop,
                                                                          EnrichmentProgress onProgress) {
  if (stop.stop_requested()) co_return Error::of("[enrichmentClient] aborted");
  auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<Channel>(executor, kChannelCapacity);
  auto init = std::make_shared<EnrichmentInit>(EnrichmentInit{std::move(rawContent), std::move(tocBreakIndices)});

  std::optional<std::jthread> worker;
  try {
    worker.emplace([channel, init](std::stop_token workerStop) {
      try {
        runEnrichmentStages(*init, workerStop, [&](EnrichmentMessage m) {
          send(channel, Envelope{Envelope::Kind::Worker, std::move(m), {}});
        });
        send(channel, Envelope{Envelope::Kind::Exited, {}, {}});
      } catch (const std::exception& e) {
        send(channel, Envelope{Envelope::Kind::Died, {}, e.what()});
      } catch (...) {
        send(channel, Envelope{Envelope::Kind::Died, {}, "unknown"});
      }
    });
  } catch (const std::system_error& e) {
    co_return Error::of(std::string("[enrichmentClient] worker died: ") + e.what());
  }

  // A stop request from the caller ends the worker and answers the waiting side at once.
  std::stop_callback onStop(stop, [channel, &worker] {
    worker->request_stop();
    send(channel, Envelope{Envelope::Kind::Aborted, {}, {}});
  });

  std::optional<Result<std::vector<ChapterMarkedSentence>>> outcome;
  while (!outcome) {
    std::tuple<asio::error_code, Envelope> received =
        co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (std::get<0>(received)) {
      outcome.emplace(Error::of("[enrichmentClient] worker died: " + std::get<0>(received).message()));
      break;
    }
    Envelope& envelope = std::get<1>(received);
    switch (envelope.kind) {
      case Envelope::Kind::Worker: {
        EnrichmentMessage& m = envelope.message;
        if (m.kind == EnrichmentMessage::Kind::Progress) {
          if (onProgress) onProgress(m.stage, m.done, m.total);
        } else if (m.kind == EnrichmentMessage::Kind::Done) {
          outcome.emplace(std::move(m.sentences));
        } else {
          outcome.emplace(Error::of("[enrichmentClient] worker error: " + m.message));
        }
        break;
      }
      case Envelope::Kind::Aborted:
        outcome.emplace(Error::of("[enrichmentClient] aborted"));
        break;
      case Envelope::Kind::Died:
        outcome.emplace(Error::of("[enrichmentClient] worker died: " + envelope.failure));
        break;
      case Envelope::Kind::Exited:
        // The thread ended without an answer; a stop request already queued its own message.
        if (!stop.stop_requested()) outcome.emplace(Error::of("[enrichmentClient] worker died: unknown"));
        break;
    }
  }
  // The stages check for a stop request every few hundred sentences, so this join is short.
  worker->request_stop();
  worker->join();
  channel->close();
  co_return std::move(*outcome);
}

}  // namespace orlavin::text
