#pragma once
// Reading the plain-text entries of the FreeDict dictionaries (TEI converted to dictd text)
// and choosing the senses a learner needs first.
//
// An entry looks like
//     Haus /hˈaʊs/ <neut, n, sg>
//     house <n>
//           "ein Haus bauen"  - build a house
//      see: {Häuser}, {frei Haus}
// (the Ding-derived German data: one sense per entry, examples, notes, synonyms and cross
// references) or, in the smaller dictionaries,
//     aller /ale/ <v>
//     1. fare
//     2. go, ride, travel
// The part-of-speech tags sit in the last <…> of the first line; "<pl>" marks a plural form
// and an entry without tags is usually an inflected form ("ging", "lief") whose cross
// references name its base forms.

#include <string>
#include <string_view>
#include <vector>

namespace orlavin::dict {

struct Sense {
  std::vector<std::string> glosses;  // translations, plainest first (see parseEntry)
  std::vector<std::string> labels;   // "[mus.]", "[Br.]", "[archaic]" … without brackets
  int examples = 0;
  int crossReferences = 0;
  int notes = 0;
  int order = 0;  // position among the senses of the looked-up word, for stable ties
};

struct DictEntry {
  std::string headword;           // as written, "Haus" (a trailing "…" or "‐" kept)
  std::vector<std::string> tags;  // "neut", "n", "sg"
  std::vector<Sense> senses;
  std::vector<std::string> crossReferences;  // the {…} of "see:" lines, in order
};

// Parses one entry's text. Never fails: text that is not in the expected shape gives an
// entry with what could be recognised (at worst a headword and no senses).
DictEntry parseEntry(std::string_view text);

// What the tags say.
enum class Gender { None, Masculine, Feminine, Neuter };
Gender genderOf(const DictEntry& entry);
bool isPluralForm(const DictEntry& entry);  // "<pl>" alone: a plural pointing at its singular
// The part-of-speech name of the tags as the category map knows it ("n", "v", "adj", "adv",
// "prep", "conj", "pron", "art", "num", "interj"), or empty when the entry has none.
std::string partOfSpeechOf(const DictEntry& entry);

// The article that goes with a noun of this gender in the language: der/die/das for German,
// le/la for French (un/une before a vowel, where "l'" would hide the gender), m/f/n letters
// elsewhere; empty for no gender.
std::string genderArticle(Gender gender, std::string_view language, std::string_view baseForm);

// How likely a sense is to be the one a reader means, from what the dictionary shows of its
// use: examples and cross references weigh most (the Ding data gives its common senses many
// of them), then a short plain gloss, then agreement with the other senses; labels of a
// domain or register cost a little and those of rare use ("archaic", "obsolete", "rare",
// "dated", "veraltet", "selten"…) a lot. `siblings` are the senses ranked together.
double senseScore(const Sense& sense, const std::vector<const Sense*>& siblings);

// The senses in ranked order (highest score first; the dictionary's order among equals).
std::vector<const Sense*> rankSenses(const std::vector<const Sense*>& senses);

// The short meaning shown in the popover: two glosses of the best sense and the first gloss
// of each next one, up to `maxSenses` senses, each gloss once, senses separated by "; ".
std::string shortMeaning(const std::vector<const Sense*>& ranked, std::size_t maxSenses = 3);

}  // namespace orlavin::dict
