#pragma once
// Which voice reads a language: the speech tag of a book language and the installed voice
// chosen for it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::speech {

struct Voice {
  std::string name;        // as the synthesiser names it: "French (Belgium)"
  std::string identifier;  // the synthesiser's own key: "roa/fr-BE"
  std::string tag;         // its language tag: "fr-be"
};

// The speech language tag of a book language: "de" → "de-DE", "en" → "en-US", any other code
// is its own tag.
std::string speechTag(std::string_view language);

// The prefix a voice's tag must begin with to read the language: the language code itself.
std::string voicePrefix(std::string_view language);

// The voice for a language among the installed ones, in their order: one whose tag is the
// language's speech tag ("en-US" → the American English voice rather than the first English
// one), else the first whose tag begins with the prefix; letter case aside. None when no voice
// speaks the language.
std::optional<Voice> resolveVoice(std::string_view language, const std::vector<Voice>& voices);

}  // namespace orlavin::speech
