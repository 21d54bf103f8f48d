/*
 * Runs one worker thread that owns an Engine and works through a queue of jobs. Each public
 * awaitable wraps its work with submit, which posts the job to that thread and posts the result
 * back to the caller's executor. The Engine takes the process-wide Synthesiser lock for each call,
 * so its use of the synthesiser takes turns with any other user. Cancellation is a counter: speak
 * records its value when asked, and both the queued job and the sample sink compare against it, so
 * one increment stops the utterance speaking and every one queued. Destruction cancels, sets
 * stopping, lets the thread run out the queue, then releases the engine on that thread.
 */
#include "core/speech/speech_service.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>

#include "core/speech/synthesiser.h"

namespace orlavin::speech {

// The output is created by makeOutput on the first speak that finds the synthesiser available, and
// is reused for every later utterance.
struct SpeechService::Engine {
  OutputFactory makeOutput;
  std::unique_ptr<AudioOutput> output;

  bool supported() {
    auto& synth = Synthesiser::get();
    auto lock = synth.lock();
    // start() is called each time but tries espeak-ng only once; a started synthesiser with no
    // voices still counts as unsupported.
    return synth.start() && !synth.voices().empty();
  }

  std::vector<Voice> voices() {
    auto& synth = Synthesiser::get();
    auto lock = synth.lock();
    synth.start();
    return synth.voices();
  }

  Result<void> speak(const std::string& text, const std::string& language, const std::function<bool()>& stopped) {
    auto& synth = Synthesiser::get();
    auto lock = synth.lock();
    // Checked before the output is made, so no output is created while speech is unavailable.
    if (!synth.start() || synth.voices().empty()) return Error::of(ErrorCode::Unavailable, "speech is not available");
    const int sampleRate = synth.sampleRate();
    if (!output) output = makeOutput();
    if (!synth.useVoiceFor(language)) return Error::of(ErrorCode::InvalidArgument, "no voice speaks " + language);

    std::optional<Error> failure;
    // The sink runs on this thread for each piece, and returning false ends synthesis. A cancel
    // seen between pieces drops the rest, and a play error is kept in failure so it can be
    // returned once synthesise has returned.
    const auto outcome = synth.synthesise(text, [&](std::span<const std::int16_t> samples) {
      if (stopped()) return false;
      auto played = output->play(samples, sampleRate);
      if (!played) {
        failure = played.error();
        return false;
      }
      return true;
    });
    // Checked before failure and outcome, so a cancel turns a Stopped outcome into success, and
    // flush drops whatever the output still holds.
    if (stopped()) {
      output->flush();
      return success();
    }
    if (failure) return *failure;
    if (outcome != Synthesiser::Outcome::Completed) return Error::of(ErrorCode::Internal, "the speech synthesiser failed");
    // Reached only for a completed utterance; a cancel arriving during finish is answered by a
    // flush afterwards.
    output->finish();
    if (stopped()) output->flush();
    return success();
  }
};

SpeechService::SpeechService(asio::any_io_executor loop, OutputFactory output)
    : loop_(std::move(loop)), engine_(std::make_unique<Engine>()) {
  engine_->makeOutput = std::move(output);
  // Started after engine_ is in place, since run uses engine_ as soon as a job arrives.
  thread_ = std::thread([this] { run(); });
}

SpeechService::~SpeechService() {
  // Cancelling first makes every queued speak job return at once, so join does not wait for them
  // to be spoken.
  cancel();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SpeechService::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SpeechService::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The loop ends only with an empty queue, so every job posted before destruction still runs
      // and its awaiter gets a result.
      if (jobs_.empty()) break;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  // The engine and its audio output are released on the speech thread, the one thread that used
  // them.
  engine_.reset();
}

template <class R>
asio::awaitable<R> SpeechService::submit(std::function<R()> work) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [this](auto handler, std::function<R()> work) {
        // Tracked outstanding work keeps the caller's executor from running out of work while the
        // job waits on the other thread.
        auto target = asio::prefer(asio::get_associated_executor(handler, loop_), asio::execution::outstanding_work.tracked);
        // Jobs are copyable functions; the handler is not, so it is shared.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        post([work = std::move(work), shared, target = std::move(target)]() mutable {
          R result = work();
          // The completion itself is posted untracked; keep holds the tracked executor until the
          // handler has run, so the work count drops only after the result is delivered.
          auto untracked = asio::prefer(target, asio::execution::outstanding_work.untracked);
          asio::post(untracked, [shared, result = std::move(result), keep = target]() mutable {
            std::move(*shared)(std::move(result));
          });
        });
      },
      asio::use_awaitable, std::move(work));
}

asio::awaitable<bool> SpeechService::supported() {
  auto ask = submit<bool>([this] { return engine_->supported(); });
  co_return co_await std::move(ask);
}

asio::awaitable<std::vector<Voice>> SpeechService::voices() {
  auto ask = submit<std::vector<Voice>>([this] { return engine_->voices(); });
  co_return co_await std::move(ask);
}

asio::awaitable<Result<void>> SpeechService::speak(std::string text, std::string language) {
  // An utterance queued before a cancel is dropped by it, like the one speaking.
  const std::uint64_t ticket = cancelled_.load();
  auto ask = submit<Result<void>>([this, ticket, text = std::move(text), language = std::move(language)] {
    auto stopped = [this, ticket] { return cancelled_.load() != ticket; };
    if (stopped()) return Result<void>(success());
    return engine_->speak(text, language, stopped);
  });
  co_return co_await std::move(ask);
}

// Only bumps the counter; the speech thread notices at its next check, before a job starts or
// between sample pieces.
void SpeechService::cancel() { ++cancelled_; }

}  // namespace orlavin::speech
