#pragma once
// Speech into memory: a word as the voice of its language says it, for files that carry their
// own sound (the flash-card deck export). Uses the synthesiser the speech service reads aloud
// with, one utterance at a time; a call waits while the service speaks.
//
// Threading: any thread. A call blocks while it synthesises (a few milliseconds for a word):
// keep it off the core loop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace orlavin::speech {

struct SpokenAudio {
  std::vector<std::int16_t> samples;  // mono
  int sampleRate = 0;
};

// `text` (UTF-8) spoken by the voice that reads `language`, at the reading rate of the speech
// service. Nothing when no voice speaks the language: that is not a failure. Fails when the
// synthesiser cannot start or fails on the text.
Result<std::optional<SpokenAudio>> synthesiseToMemory(std::string_view text, std::string_view language);

// The audio as a WAVE file: RIFF, PCM, 16 bits, one channel.
std::string wavFile(const SpokenAudio& audio);

}  // namespace orlavin::speech
