/*
 * Turns one dictd-text FreeDict entry into a headword, tags, senses and cross references, then
 * scores and orders the senses to build a short meaning. parseEntry splits the text into lines;
 * the first gives the headword and the tags of its last <…>, and each later line either adds to
 * the latest sense (examples, notes, "see:" references) or opens a new one through
 * senseFromGlossLine. That function splits at top-level commas, strips tags with cleanGloss and
 * sorts the glosses plainest first. rankSenses scores every sense against all the others with
 * senseScore, and shortMeaning takes glosses from the ranked list, skipping repeats. Case folding
 * and word-boundary tests are byte-wise and ASCII-minded.
 */
#include "core/dict/freedict_entry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>

namespace orlavin::dict {
namespace {

// Newlines are not trimmed because callers pass text already split at '\n'.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Works byte by byte, so only single-byte letters change; the bytes of multi-byte UTF-8 letters
// fall outside the ASCII range and are meant to stay as they are.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits only at depth zero, so "a <x, y>, b" on ',' gives {"a <x, y>", "b"}. Any opening bracket
// raises the depth and any closing one lowers it, without matching kinds, and a close at depth
// zero is ignored so the depth never goes negative. Empty pieces are dropped: ",,a" gives {"a"}
// and "" gives an empty vector.
std::vector<std::string> splitTopLevel(std::string_view text, char separator) {
  std::vector<std::string> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '<' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '>' || c == '}') && depth > 0) --depth;
    else if (c == separator && depth == 0) {
      parts.emplace_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  parts.emplace_back(trim(text.substr(start)));
  std::erase_if(parts, [](const std::string& p) { return p.empty(); });
  return parts;
}

// Removes every "<…>" and "[…]" from a gloss, collecting the bracketed labels.
std::string cleanGloss(std::string_view gloss, std::vector<std::string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < gloss.size(); ++i) {
    const char c = gloss[i];
    if (c == '<' || c == '[') {
      const char close = c == '<' ? '>' : ']';
      const auto end = gloss.find(close, i + 1);
      // An unclosed '<' or '[' ends the gloss there: everything from it on is dropped.
      if (end == std::string_view::npos) break;
      // Only square-bracket content is kept as a label; angle-bracket tags such as <n> are
      // dropped.
      if (c == '[') labels.emplace_back(trim(gloss.substr(i + 1, end - i - 1)));
      i = end;
      continue;
    }
    out += c;
  }
  // Blanks left where the tags were.
  std::string squeezed;
  // Collapses each run of spaces to one and drops leading ones, so "bairn <n> [Sc.]  [Northern
  // English]" becomes "bairn" with labels {"Sc.", "Northern English"}.
  for (char c : out) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += c;
  }
  return std::string(trim(squeezed));
}

// Counts runs of non-space bytes; only ' ' separates, so "go (the) whole hog" gives 4 and a tab
// counts as part of a word.
int wordCount(std::string_view s) {
  int words = 0;
  bool inWord = false;
  for (char c : s) {
    const bool blank = c == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

// Labels and glosses that say a sense is seldom met in today's texts.
constexpr std::array<std::string_view, 20> kRareMarks = {
    "archaic", "obsolete", "obs.", "rare", "dated", "old use", "old-fashioned", "veraltet", "veraltend",
    "selten", "poet.", "poetic", "literary", "geh.", "humor.", "slang", "vulg.", "pej.", "dialect", "dial."};

// Each mark is searched as a substring of the lowercased text and accepted only when the bytes on
// either side are not ASCII letters, so "domicile (rare)" matches because '(' and ')' surround
// "rare".
bool marksRareUse(std::string_view text) {
  const std::string lower = lowerAscii(text);
  return std::any_of(kRareMarks.begin(), kRareMarks.end(), [&](std::string_view mark) {
    const auto at = lower.find(mark);
    if (at == std::string::npos) return false;
    // Whole words only: "rare" is a mark, "rarely seen" in a gloss is not, "prepare" neither.
    const bool startOk = at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
    const std::size_t end = at + mark.size();
    const bool endOk = end >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end]));
    return startOk && endOk;
  });
}

// Plainest first: unlabelled, then fewer words, then fewer letters. The small FreeDict
// dictionaries list a sense's translations alphabetically, and among near-synonyms the short
// word is usually the everyday one ("do" before "perform").
void orderGlosses(Sense& sense, std::vector<std::vector<std::string>>& perGlossLabels) {
  // Indices are sorted rather than the glosses so perGlossLabels keeps lining up with the original
  // positions. The key compares, in order: has labels, has a '(', word count, byte length;
  // stable_sort keeps dictionary order among equal keys. For "achieve, act, do, make, perform"
  // this gives do, act, make, achieve, perform.
  std::vector<std::size_t> order(sense.glosses.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto key = [&](std::size_t i) {
      const auto& g = sense.glosses[i];
      return std::tuple(!perGlossLabels[i].empty(), g.find('(') != std::string::npos, wordCount(g), g.size());
    };
    return key(a) < key(b);
  });
  std::vector<std::string> glosses;
  for (auto i : order) glosses.push_back(sense.glosses[i]);
  sense.glosses = std::move(glosses);
  // The sense carries the labels of its plainest gloss: "child, bairn [Sc.]" is not regional.
  if (!order.empty()) sense.labels.insert(sense.labels.end(), perGlossLabels[order[0]].begin(), perGlossLabels[order[0]].end());
}

// A piece that cleans to nothing, such as a bare tag, is skipped together with its labels, so
// glosses and perGlossLabels always have the same length when orderGlosses runs.
Sense senseFromGlossLine(std::string_view line, std::vector<std::string> leadingLabels) {
  Sense sense;
  sense.labels = std::move(leadingLabels);
  std::vector<std::vector<std::string>> perGlossLabels;
  for (const auto& part : splitTopLevel(line, ',')) {
    std::vector<std::string> labels;
    std::string gloss = cleanGloss(part, labels);
    if (gloss.empty()) continue;
    sense.glosses.push_back(std::move(gloss));
    perGlossLabels.push_back(std::move(labels));
  }
  orderGlosses(sense, perGlossLabels);
  return sense;
}

// "[adm.] establishment <n>" → labels {"adm."}, rest "establishment <n>".
std::string_view takeLeadingLabels(std::string_view line, std::vector<std::string>& labels) {
  // An unclosed '[' stops the loop and stays in the returned text, where cleanGloss later cuts the
  // gloss at that bracket.
  line = trim(line);
  while (!line.empty() && line.front() == '[') {
    const auto end = line.find(']');
    if (end == std::string_view::npos) break;
    labels.emplace_back(trim(line.substr(1, end - 1)));
    line = trim(line.substr(end + 1));
  }
  return line;
}

// Needs one or more digits, then '.', then a space: "12. go" gives rest "go", while "1.5 km" and
// "1." are not sense numbers. rest is written only when the result is true.
bool startsNumberedSense(std::string_view line, std::string_view& rest) {
  std::size_t i = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == 0 || i + 1 >= line.size() || line[i] != '.' || line[i + 1] != ' ') return false;
  rest = trim(line.substr(i + 2));
  return true;
}

}  // namespace

DictEntry parseEntry(std::string_view text) {
  DictEntry entry;
  std::vector<std::string_view> lines;
  // The condition start <= size gives one empty line for "" and a trailing empty line after a
  // final '\n'; the body loop skips empty lines.
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.empty()) return entry;

  // 1. The first line: headword, optional "/IPA/" and inflections in parentheses, then tags.
  const std::string_view headline = trim(lines[0]);
  std::size_t headEnd = headline.size();
  // find returns npos when a stop is absent, and min keeps the full length then; "Haus /hˈaʊs/
  // <neut, n, sg>" stops at " /" and gives "Haus".
  for (std::string_view stop : {" /", " <", " ("}) headEnd = std::min(headEnd, headline.find(stop));
  entry.headword = std::string(trim(headline.substr(0, headEnd)));
  // Only the last '<' counts, and only at or after the headword's end, so a bracket inside the
  // headword is never read as tags; with no closing '>' the entry gets no tags.
  if (const auto open = headline.rfind('<'); open != std::string_view::npos && open >= headEnd) {
    const auto close = headline.find('>', open);
    if (close != std::string_view::npos) entry.tags = splitTopLevel(headline.substr(open + 1, close - open - 1), ',');
  }

  // 2. The body: gloss lines (numbered or not) open senses; examples, notes and cross
  //    references belong to the sense before them.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    // The pointer is used only before the push_back below, which may reallocate senses.
    Sense* current = entry.senses.empty() ? nullptr : &entry.senses.back();
    // Example, note and reference lines met before any gloss line add to no sense; references
    // still reach entry.crossReferences.
    if (line.front() == '"') {
      if (current) ++current->examples;
      continue;
    }
    if (line.starts_with("Note:")) {
      if (current) ++current->notes;
      continue;
    }
    // Synonym lines are not counted anywhere and do not open a sense.
    if (line.starts_with("Synonym:") || line.starts_with("Synonyms:")) continue;
    if (line.starts_with("see:")) {
      // Every {…} on the line is one reference, searched from just after the previous close; an
      // unclosed '{' ends the scan. kGehenGo's line gives 10.
      for (std::size_t at = line.find('{'); at != std::string_view::npos; at = line.find('{', at + 1)) {
        const auto close = line.find('}', at);
        if (close == std::string_view::npos) break;
        entry.crossReferences.emplace_back(trim(line.substr(at + 1, close - at - 1)));
        if (current) ++current->crossReferences;
        at = close;
      }
      continue;
    }
    std::string_view rest;
    std::vector<std::string> labels;
    // The number is removed before the leading labels, so "1. [adm.] x" works, but in "[adm.] 1.
    // x" the "1." stays in the gloss text.
    const std::string_view glossLine = takeLeadingLabels(startsNumberedSense(line, rest) ? rest : line, labels);
    entry.senses.push_back(senseFromGlossLine(glossLine, std::move(labels)));
    // A line whose pieces all clean to nothing opens no sense, so the example and note lines after
    // it count toward the previous sense.
    if (entry.senses.back().glosses.empty()) entry.senses.pop_back();
  }
  return entry;
}

// The first gender tag in tag order wins.
Gender genderOf(const DictEntry& entry) {
  for (const auto& tag : entry.tags) {
    if (tag == "masc") return Gender::Masculine;
    if (tag == "fem") return Gender::Feminine;
    if (tag == "neut") return Gender::Neuter;
  }
  return Gender::None;
}

// Exactly one tag, "pl": "<pl, n>" is not a plural form.
bool isPluralForm(const DictEntry& entry) { return entry.tags.size() == 1 && entry.tags[0] == "pl"; }

// The first tag that names a part of speech wins: "<fem, n, sg>" gives "noun" because "fem"
// matches none.
std::string partOfSpeechOf(const DictEntry& entry) {
  for (const auto& tag : entry.tags) {
    if (tag == "n") return "noun";
    if (tag == "v" || tag == "vt" || tag == "vi") return "verb";
    if (tag == "adj") return "adjective";
    if (tag == "adv") return "adverb";
    if (tag == "prep") return "preposition";
    if (tag == "conj") return "conjunction";
    if (tag == "pron") return "pronoun";
    if (tag == "art") return "article";
    if (tag == "num") return "numeral";
    if (tag == "interj" || tag == "int") return "interjection";
    if (tag == "ptcl" || tag == "part") return "particle";
    if (tag == "pn") return "proper noun";
  }
  return {};
}

std::string genderArticle(Gender gender, std::string_view language, std::string_view baseForm) {
  if (gender == Gender::None) return {};
  if (language == "de") {
    return gender == Gender::Masculine ? "der" : gender == Gender::Feminine ? "die" : "das";
  }
  // French neuter falls through to the letter "n" below, as do languages other than "de" and "fr".
  if (language == "fr" && gender != Gender::Neuter) {
    // Before a vowel or a mute h the definite article elides to "l'", which hides the gender:
    // the indefinite one keeps it ("un arbre", "une école"). The few aspirated h-words ("le
    // héros") are taken as elided too.
    const unsigned char first = baseForm.empty() ? 0 : static_cast<unsigned char>(baseForm[0]);
    // A vowel start is a single-byte a, e, i, o, u or h in either case, or one of the listed
    // two-byte prefixes.
    const bool vowel = std::string_view("aeiouhAEIOUH").find(static_cast<char>(first)) != std::string_view::npos ||
                       baseForm.starts_with("\xC3\xA9") || baseForm.starts_with("\xC3\xA8") ||
                       baseForm.starts_with("\xC3\xAA") || baseForm.starts_with("\xC3\xA2") ||
                       baseForm.starts_with("\xC3\xAE") || baseForm.starts_with("\xC3\xB4");
    if (vowel) return gender == Gender::Masculine ? "un" : "une";
    return gender == Gender::Masculine ? "le" : "la";
  }
  return gender == Gender::Masculine ? "m" : gender == Gender::Feminine ? "f" : "n";
}

// Each bonus is capped: examples at 4 (+8), cross references at 6 (+3), notes at 2 (-2), agreeing
// siblings at 2 (+3). Example: "abode" with 3 examples and label "archaic" scores 6 + 2 (one word)
// - 8 = 0, while a bare "house" scores 2.
double senseScore(const Sense& sense, const std::vector<const Sense*>& siblings) {
  double score = 0;
  score += 2.0 * std::min(sense.examples, 4);
  score += 0.5 * std::min(sense.crossReferences, 6);
  if (!sense.glosses.empty()) {
    const std::string& first = sense.glosses.front();
    const int words = wordCount(first);
    score += words == 1 ? 2.0 : words == 2 ? 1.0 : 0.0;
    if (first.find('(') != std::string::npos) score -= 1.0;
    // Among senses the dictionary gives no other evidence for, the everyday word is the
    // short one ("go" rather than "fare").
    if (words == 1 && first.size() <= 3) score += 0.5;
    if (marksRareUse(first)) score -= 6.0;
  }
  // Every label costs 2, and one that holds a rare-use mark costs 8 instead.
  for (const auto& label : sense.labels) score -= marksRareUse(label) ? 8.0 : 2.0;
  score -= 1.0 * std::min(sense.notes, 2);
  // Several senses that translate to the same word say that word is central.
  int agreeing = 0;
  if (!sense.glosses.empty()) {
    const std::string first = lowerAscii(sense.glosses.front());
    for (const Sense* other : siblings) {
      if (other == &sense) continue;
      for (const auto& gloss : other->glosses) {
        if (lowerAscii(gloss) == first) {
          ++agreeing;
          break;
        }
      }
    }
  }
  score += 1.5 * std::min(agreeing, 2);
  return score;
}

// Every score uses the full input list as siblings. Ties go to the lower order field, so callers
// set order first; with equal order, stable_sort keeps the input order.
std::vector<const Sense*> rankSenses(const std::vector<const Sense*>& senses) {
  std::vector<std::pair<double, const Sense*>> scored;
  scored.reserve(senses.size());
  for (const Sense* sense : senses) scored.emplace_back(senseScore(*sense, senses), sense);
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->order < b.second->order;
  });
  std::vector<const Sense*> ranked;
  for (const auto& [score, sense] : scored) ranked.push_back(sense);
  return ranked;
}

// The first taken sense adds up to two glosses and each later one at most one. A gloss already
// used, even one differing only by a trailing "s", is skipped and the next one tried; a sense with
// nothing new is skipped and does not count toward maxSenses. Ranked "go" and "go, leave" give
// "go; leave". maxSenses 0 gives an empty string.
std::string shortMeaning(const std::vector<const Sense*>& ranked, std::size_t maxSenses) {
  std::vector<std::string> used;  // lower-cased, to keep each gloss once
  std::string meaning;
  std::size_t senses = 0;
  for (const Sense* sense : ranked) {
    if (senses == maxSenses) break;
    std::string part;
    std::size_t taken = 0;
    const std::size_t wanted = senses == 0 ? 2 : 1;
    for (const auto& gloss : sense->glosses) {
      if (taken == wanted) break;
      const std::string lower = lowerAscii(gloss);
      // "times" adds nothing after "time".
      const bool repeats = std::any_of(used.begin(), used.end(), [&](const std::string& u) {
        return u == lower || u + "s" == lower || lower + "s" == u;
      });
      if (repeats) continue;
      used.push_back(lower);
      if (!part.empty()) part += ", ";
      part += gloss;
      ++taken;
    }
    if (part.empty()) continue;
    if (!meaning.empty()) meaning += "; ";
    meaning += part;
    ++senses;
  }
  return meaning;
}

}  // namespace orlavin::dict
