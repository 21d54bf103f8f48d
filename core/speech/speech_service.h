#pragma once
// Reading text aloud with the espeak-ng synthesiser, on a thread of its own.
//
// Utterances are queued: one asked for while another speaks starts when it ends. `cancel`
// stops the utterance speaking and drops every queued one; their `speak` calls then complete
// as ended. The synthesiser is started on first use; without it, or without any voice,
// `supported` says no and every `speak` fails.
//
// Threading: call members on the core loop (the executor given); completions arrive there.
// The synthesiser and the audio output are used on the speech thread only.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/result.h"
#include "core/speech/audio_output.h"
#include "core/speech/speech_voice.h"

namespace orlavin::speech {

class SpeechService {
 public:
  using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

  // `output` is called once, on the speech thread, when the first utterance is spoken.
  SpeechService(asio::any_io_executor loop, OutputFactory output);
  ~SpeechService();
  SpeechService(const SpeechService&) = delete;
  SpeechService& operator=(const SpeechService&) = delete;

  asio::awaitable<bool> supported();
  asio::awaitable<std::vector<Voice>> voices();
  // Completes when the utterance has been heard, or was cancelled; fails when the text could
  // not be synthesised or played.
  asio::awaitable<Result<void>> speak(std::string text, std::string language);
  void cancel();

 private:
  struct Engine;
  template <class R>
  asio::awaitable<R> submit(std::function<R()> work);
  void post(std::function<void()> job);
  void run();

  asio::any_io_executor loop_;
  std::unique_ptr<Engine> engine_;  // the speech thread's
  std::atomic<std::uint64_t> cancelled_{0};  // bumped by each cancel
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orlavin::speech
