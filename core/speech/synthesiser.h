#pragma once
// The process's one espeak-ng synthesiser, shared by the speech service (read aloud) and the
// synthesis into memory (spoken_audio.h). espeak-ng keeps its state in globals: every use holds
// the lock from the choice of voice to the end of the utterance, on whichever thread it runs.
// Internal to the speech module.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/speech/speech_voice.h"

namespace orlavin::speech {

// 0.85 of the synthesiser's normal 175 words a minute; the normal pitch.
inline constexpr double kSpeechRate = 0.85;
inline constexpr int kNormalWordsPerMinute = 175;
inline constexpr int kNormalPitch = 50;

class Synthesiser {
 public:
  // Lives as long as the process.
  static Synthesiser& get();

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // The members below need the lock held.

  // Starts espeak-ng (synchronous output) on first use; false when it cannot start. A start
  // that failed is not tried again.
  bool start();
  int sampleRate() const { return sampleRate_; }
  const std::vector<Voice>& voices() const { return voices_; }

  // Sets the voice that reads `language` — the installed one resolveVoice picks, else the one
  // espeak-ng chooses for its speech tag — at the reading rate and the normal pitch. False when
  // no voice speaks the language.
  bool useVoiceFor(std::string_view language);

  enum class Outcome { Completed, Stopped, Failed };
  // Synthesises UTF-8 `text` with the voice set, handing the samples (mono, 16 bits, at
  // sampleRate()) to `sink` piece by piece on the calling thread; a sink answering false stops
  // the utterance.
  using Sink = std::function<bool(std::span<const std::int16_t>)>;
  Outcome synthesise(const std::string& text, const Sink& sink);

 private:
  Synthesiser() = default;

  std::mutex mutex_;
  bool started_ = false;
  int sampleRate_ = 0;
  std::vector<Voice> voices_;
};

}  // namespace orlavin::speech
