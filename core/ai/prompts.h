#pragma once
// The three prompts the application sends: a word's dictionary entry, a verb's conjugation
// table and a text's sentence-by-sentence analysis. Each is a fixed system message and a user
// message made from a template; values go in as they are, without escaping. Language codes
// are written as their English names (languageNameEn).

#include <string>
#include <string_view>
#include <vector>

namespace orlavin::ai {

inline constexpr std::string_view kLookupSystemMessage = "Precise dictionary. JSON only, no markdown.";
inline constexpr std::string_view kVerbTableSystemMessage = "Conjugation assistant. JSON only.";
inline constexpr std::string_view kAnalysisSystemMessage = "Precise language analyst. JSON only.";

// The word-lookup message; `context`, when given, adds a context line and asks for its
// translation.
std::string lookupPrompt(std::string_view word, std::string_view language, std::string_view targetLang,
                         const std::string* context);

std::string verbTablePrompt(std::string_view baseForm, std::string_view language);

// The analysis message for sentences already cut and trimmed (analysisSentences).
std::string analysisPrompt(const std::vector<std::string>& sentences, std::string_view language,
                           std::string_view targetLang);

// `text` trimmed and cut at sentence boundaries, each piece trimmed, empty pieces dropped;
// the whole trimmed text as the one sentence when nothing is left.
std::vector<std::string> analysisSentences(std::string_view text);

}  // namespace orlavin::ai
