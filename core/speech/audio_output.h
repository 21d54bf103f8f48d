#pragma once
// Where spoken audio goes: the desktop's sound server, or (in tests) memory.
//
// Threading: an output is made and used on the speech thread only.

#include <cstdint>
#include <memory>
#include <span>

#include "core/base/result.h"

namespace orlavin::speech {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays mono signed 16-bit samples at `sampleRate`. A device blocks about as long as the
  // samples take to be heard, less its small buffer.
  virtual Result<void> play(std::span<const std::int16_t> samples, int sampleRate) = 0;
  // The utterance is complete: returns once what was played has been heard.
  virtual void finish() = 0;
  // Drops what is still waiting to be heard (speech was stopped).
  virtual void flush() = 0;
};

// The desktop's sound output through the PulseAudio protocol (PipeWire serves it too). The
// connection opens on the first samples; when it cannot, play fails and the next utterance
// tries again.
std::unique_ptr<AudioOutput> makeDesktopAudioOutput();

}  // namespace orlavin::speech
