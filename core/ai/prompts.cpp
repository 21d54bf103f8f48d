/*
 * Builds the user prompts of the three AI operations and cuts an analysis text into the sentences
 * that prompt numbers. Lookup and analysis prompts are fixed lines with per-language inserts, the
 * noun rule and the French rules, appended through line(), which adds a line break only for a
 * non-empty insert. Language codes become English names through languageNameEn. The verb prompt is
 * a fixed template for English, and otherwise a persons list from promptPersons plus a perfekt
 * member for German and French.
 */
#include "core/ai/prompts.h"

#include "core/ai/translation_config.h"
#include "core/text/segmenter.h"
#include "core/text/text_chars.h"

namespace orlavin::ai {

namespace {

// Each rule stays on one line, since a line break inside a raw string would reach the model as
// written.
constexpr std::string_view kLookupFrenchRule =
    R"(For elisions (l'eau, d'un, j'ai, etc.): "word" = the full form, "base" = expanded form (e.g. "le eau" for "l'eau", "de un" for "d'un"), "meaning" = meaning of the main word (e.g. "水" for "l'eau"). For contractions (au, aux, du, des): "base" = expansion (e.g. "à les" for "aux"), "meaning" = explain the contraction.)";

constexpr std::string_view kAnalysisFrenchRule =
    R"(French: keep elisions as ONE token (e.g. "l'eau", "d'un", "j'ai", "qu'il", "s'en" — do NOT split). Contractions "au","aux","du","des" are also single tokens.)";

// Only German, French, Spanish and Italian have a rule; any other code yields an empty view, which
// line() drops without leaving a blank line.
std::string_view nounRule(std::string_view language) {
  if (language == "de") return R"(If noun: add "nounInfo": {"gender": "der"/"die"/"das", "plural": plural form})";
  if (language == "fr") return R"(If noun: add "nounInfo": {"gender": "le"/"la"/"l'", "plural": plural form})";
  if (language == "es" || language == "it") return R"(If noun: add "nounInfo": {"gender": "m"/"f", "plural": plural form})";
  return {};
}

// An insert of the templates: a line break before it, nothing at all when it is empty.
std::string line(std::string_view insert) { return insert.empty() ? std::string() : "\n" + std::string(insert); }

}  // namespace

// A null context drops both the Context line and the contextTranslation field. The meaning line
// ends without a break so each optional insert brings its own, and the prompt always closes with a
// blank line and the Analyze line.
std::string lookupPrompt(std::string_view word, std::string_view language, std::string_view targetLang,
                         const std::string* context) {
  const std::string languageName = languageNameEn(language);
  const std::string target = languageNameEn(targetLang);
  std::string out;
  out += languageName + " dictionary. Word: \"" + std::string(word) + "\"";
  if (context) out += line("Context: \"" + *context + "\"");
  out += "\nRespond with JSON only. Fields:\n";
  out += "- \"word\": original word\n";
  out += "- \"base\": lemma/dictionary form\n";
  out += "- \"pos\": noun/verb/adjective/adverb/preposition/conjunction/article/pronoun/particle/other\n";
  out += "- \"meaning\": concise " + target + " translation";
  if (context) out += line("- \"contextTranslation\": natural " + target + " translation of the context");
  out += line(nounRule(language));
  if (language == "fr") out += line(kLookupFrenchRule);
  out += "\n\nAnalyze: \"" + std::string(word) + "\"";
  return out;
}

// English returns early with its four fixed tenses and no persons.
std::string verbTablePrompt(std::string_view baseForm, std::string_view language) {
  if (language == "en") {
    return "Conjugate the English verb \"" + std::string(baseForm) + "\". JSON only.\n" +
           R"({"tenses":["Present","Past","Past Participle","3rd Person Sg."],"conjugation":[["base"],["past"],["past participle"],["3rd sg present"]]})";
  }
  std::string persons;
  for (std::string_view person : promptPersons(language)) {
    if (!persons.empty()) persons += ", ";
    persons += person;
  }
  std::string perfekt;
  // The perfekt member is spliced in before the closing brace, so the template stays one object;
  // other languages get none.
  if (language == "de") perfekt = R"(, "perfekt": "hat/ist + Partizip II")";
  else if (language == "fr") perfekt = R"(, "perfekt": "passé composé form")";
  return "Conjugate the " + languageNameEn(language) + " verb \"" + std::string(baseForm) + "\" for [" + persons +
         "]. JSON only, 2 tenses.\n" +
         R"({"tenses":["tense1","tense2"],"conjugation":[[person conjugations for tense1],[person conjugations for tense2]])" +
         perfekt + "}";
}

std::string analysisPrompt(const std::vector<std::string>& sentences, std::string_view language,
                           std::string_view targetLang) {
  const std::string target = languageNameEn(targetLang);
  std::string out;
  out += "Analyze these " + languageNameEn(language) + " sentences. JSON only, no markdown.\n\n";
  // The count is that of the sentences given; analysisSentences never returns an empty list, so
  // for its output the count is at least 1.
  out += "Return a \"sentences\" array with EXACTLY " + std::to_string(sentences.size()) +
         " object(s), one per input sentence in the same order:\n";
  out += "- \"originalText\": the sentence verbatim\n";
  out += "- \"translation\": " + target + " translation of THIS sentence only\n";
  out += "- \"structure\": brief " + target +
         " grammar structure explanation for THIS sentence only (concise, 1-2 lines)\n";
  out += R"(- "words": array of {"word","base","pos","meaning"} for each word in THIS sentence. "base" is the dictionary form (for nouns include article ONCE, e.g. "der Kopf", NOT "der der Kopf"). "pos" must be one of: noun/verb/adjective/adverb/preposition/conjunction/article/pronoun/particle/other)";
  if (language == "fr") out += line(kAnalysisFrenchRule);
  out += "\n\nSentences:\n";
  // Sentences are numbered from 1 and joined by single line breaks, with none after the last.
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (i > 0) out += "\n";
    out += std::to_string(i + 1) + ". " + sentences[i];
  }
  return out;
}

std::vector<std::string> analysisSentences(std::string_view text) {
  // The whole text is trimmed first, so when segmenting leaves no non-blank piece, the fallback is
  // the trimmed text, possibly empty.
  const std::u16string whole(text::trim(text::fromUtf8(text)));
  std::vector<std::string> out;
  for (const std::u16string& piece : text::segmentSentences(whole)) {
    const std::u16string_view trimmed = text::trim(piece);
    if (!trimmed.empty()) out.push_back(text::toUtf8(trimmed));
  }
  if (out.empty()) out.push_back(text::toUtf8(whole));
  return out;
}

}  // namespace orlavin::ai
