#include "core/speech/speech_service.h"

#include <espeak-ng/speak_lib.h>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/base/json.h"
#include "core/log/log_facility.h"

namespace orlavin::speech {

namespace {

// The utterance being synthesised: where its samples go and whether to stop. The synthesiser
// runs synchronously on the speech thread and calls back there.
struct Utterance {
  AudioOutput* output = nullptr;
  int sampleRate = 0;
  std::function<bool()> stopped;
  std::optional<Error> failure;
  bool aborted = false;
};
thread_local Utterance* speaking = nullptr;

int onSamples(short* samples, int count, espeak_EVENT*) {
  Utterance* u = speaking;
  if (!u) return 1;
  if (u->stopped()) {
    u->aborted = true;
    return 1;
  }
  if (samples && count > 0) {
    auto played = u->output->play(std::span<const std::int16_t>(samples, static_cast<std::size_t>(count)), u->sampleRate);
    if (!played) {
      u->failure = played.error();
      return 1;
    }
  }
  return 0;
}

// A voice's languages come as (priority byte, text, NUL) pairs up to a zero byte; the first is
// its own tag.
std::string firstTag(const char* languages) {
  if (!languages || !*languages) return {};
  return std::string(languages + 1);
}

// The synthesiser is one per process (its state is global): started once, on first use, and
// used under a lock by whichever speech service speaks.
struct Synthesiser {
  std::mutex mutex;
  bool started = false;
  int sampleRate = 0;
  std::vector<Voice> voices;

  // With `mutex` held.
  bool start() {
    if (started) return sampleRate > 0;
    started = true;
    sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (sampleRate <= 0) {
      log::warn("[tts] the speech synthesiser could not start");
      sampleRate = 0;
      return false;
    }
    espeak_SetSynthCallback(onSamples);
    if (const espeak_VOICE** list = espeak_ListVoices(nullptr)) {
      for (int i = 0; list[i]; ++i) {
        voices.push_back({list[i]->name ? list[i]->name : "", list[i]->identifier ? list[i]->identifier : "",
                          firstTag(list[i]->languages)});
      }
    }
    log::info("[tts] synthesiser ready " + nlohmann::json{{"voices", voices.size()}, {"sampleRate", sampleRate}}.dump());
    return true;
  }
};

Synthesiser& synthesiser() {
  static Synthesiser* instance = new Synthesiser();  // lives as long as the process
  return *instance;
}

}  // namespace

struct SpeechService::Engine {
  OutputFactory makeOutput;
  std::unique_ptr<AudioOutput> output;

  bool supported() {
    auto& synth = synthesiser();
    std::lock_guard lock(synth.mutex);
    return synth.start() && !synth.voices.empty();
  }

  std::vector<Voice> voices() {
    auto& synth = synthesiser();
    std::lock_guard lock(synth.mutex);
    synth.start();
    return synth.voices;
  }

  Result<void> speak(const std::string& text, const std::string& language, const std::function<bool()>& stopped) {
    auto& synth = synthesiser();
    std::lock_guard lock(synth.mutex);
    if (!synth.start() || synth.voices.empty()) return Error::of(ErrorCode::Unavailable, "speech is not available");
    const int sampleRate = synth.sampleRate;
    const auto& voices = synth.voices;
    if (!output) output = makeOutput();
    const auto voice = resolveVoice(language, voices);
    espeak_ERROR chosen = EE_INTERNAL_ERROR;
    if (voice) chosen = espeak_SetVoiceByName(voice->identifier.c_str());
    if (chosen != EE_OK) {
      // No voice of its own: the synthesiser picks one by the language tag.
      const std::string tag = speechTag(language);
      espeak_VOICE wanted{};
      wanted.languages = tag.c_str();
      chosen = espeak_SetVoiceByProperties(&wanted);
      if (chosen != EE_OK) return Error::of(ErrorCode::InvalidArgument, "no voice speaks " + language);
    }
    espeak_SetParameter(espeakRATE, static_cast<int>(std::lround(kNormalWordsPerMinute * kSpeechRate)), 0);
    espeak_SetParameter(espeakPITCH, kNormalPitch, 0);

    Utterance u{output.get(), sampleRate, stopped, std::nullopt, false};
    speaking = &u;
    const espeak_ERROR synthesised =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    speaking = nullptr;
    if (u.aborted || stopped()) {
      output->flush();
      return success();
    }
    if (u.failure) return *u.failure;
    if (synthesised != EE_OK) return Error::of(ErrorCode::Internal, "the speech synthesiser failed");
    output->finish();
    if (stopped()) output->flush();
    return success();
  }
};

SpeechService::SpeechService(asio::any_io_executor loop, OutputFactory output)
    : loop_(std::move(loop)), engine_(std::make_unique<Engine>()) {
  engine_->makeOutput = std::move(output);
  thread_ = std::thread([this] { run(); });
}

SpeechService::~SpeechService() {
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
      if (jobs_.empty()) break;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  engine_.reset();
}

template <class R>
asio::awaitable<R> SpeechService::submit(std::function<R()> work) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [this](auto handler, std::function<R()> work) {
        auto target = asio::prefer(asio::get_associated_executor(handler, loop_), asio::execution::outstanding_work.tracked);
        // Jobs are copyable functions; the handler is not, so it is shared.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        post([work = std::move(work), shared, target = std::move(target)]() mutable {
          R result = work();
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

void SpeechService::cancel() { ++cancelled_; }

}  // namespace orlavin::speech
