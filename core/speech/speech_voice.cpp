/*
 * Maps a book language to a speech tag and chooses an installed voice: an exact tag match wins,
 * else the first tag beginning with the language code, case ignored.
 */
#include "core/speech/speech_voice.h"

#include <algorithm>
#include <cctype>

namespace orlavin::speech {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // Passes chars as unsigned char, since std::tolower on a negative char value is undefined.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string speechTag(std::string_view language) {
  if (language == "de") return "de-DE";
  if (language == "en") return "en-US";
  return std::string(language);
}

std::string voicePrefix(std::string_view language) { return std::string(language); }

std::optional<Voice> resolveVoice(std::string_view language, const std::vector<Voice>& voices) {
  const std::string tag = lower(speechTag(language));
  const std::string prefix = lower(voicePrefix(language));
  // An empty language gives no voice; otherwise every tag would begin with the empty prefix.
  if (prefix.empty()) return std::nullopt;
  for (const auto& voice : voices) {
    if (lower(voice.tag) == tag) return voice;
  }
  for (const auto& voice : voices) {
    if (lower(voice.tag).starts_with(prefix)) return voice;
  }
  return std::nullopt;
}

}  // namespace orlavin::speech
