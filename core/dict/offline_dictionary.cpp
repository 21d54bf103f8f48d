#include "core/dict/offline_dictionary.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/ai/pos_category.h"
#include "core/dict/irregular_forms.h"
#include "core/study/parts_of_speech.h"
#include "core/text/text_chars.h"

namespace orlavin::dict {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kThreeLetterCodes = {{
    {"de", "deu"}, {"en", "eng"}, {"es", "spa"}, {"fr", "fra"}, {"it", "ita"},
    {"ja", "jpn"}, {"nl", "nld"}, {"pt", "por"}, {"ru", "rus"},
}};
// Cross references checked for a noun's plural; the Ding data names it among the first.
constexpr std::size_t kPluralCandidates = 6;
// Cross references of a form entry tried as its base form.
constexpr std::size_t kBaseCandidates = 8;
// Bounds that keep a damaged index from making a lookup read the whole data: the German
// data's largest entry is a few KB and its most entries under one word are 48 ("offen").
constexpr std::uint32_t kMaxEntryBytes = 256 * 1024;
constexpr std::size_t kMaxEntriesPerWord = 64;

std::string_view threeLetterCode(std::string_view language) {
  // "pt-BR" and "zh-HK" style codes use their language part.
  language = language.substr(0, language.find('-'));
  for (const auto& [two, three] : kThreeLetterCodes)
    if (two == language) return three;
  return {};
}

std::string lower(std::string_view s) { return text::toUtf8(text::toLower(text::fromUtf8(s))); }

// "haus" → "Haus": German nouns are written with a capital.
std::string capitalised(std::string_view s) {
  std::u16string wide = text::fromUtf8(s);
  if (wide.empty()) return {};
  std::u16string head = text::toLower(wide.substr(0, 1));
  // Upper-casing one letter: ICU through the text helpers has no toUpper, so compare the few
  // lower-case letters German nouns begin with.
  const char16_t c = head[0];
  if (c >= u'a' && c <= u'z') wide[0] = static_cast<char16_t>(c - u'a' + u'A');
  else if (c == u'ä') wide[0] = u'Ä';
  else if (c == u'ö') wide[0] = u'Ö';
  else if (c == u'ü') wide[0] = u'Ü';
  return text::toUtf8(wide);
}

// "Haus…" and "huis‐" are the first parts of compounds, not the word.
bool isCompoundPart(std::string_view headword) {
  return headword.ends_with("\xE2\x80\xA6") || headword.ends_with("\xE2\x80\x90") || headword.ends_with("-");
}

// An entry that only points at its base: a plural ("Häuser <pl>"), or in the German data,
// which gives every base form a part of speech, an inflected form without one whose cross
// references name the base ("ging … see: {gehen}"). Other dictionaries leave the part of
// speech out of base forms too ("house" in the English-German data, every Spanish entry).
bool isFormEntry(const DictEntry& entry, std::string_view language) {
  return isPluralForm(entry) || (language == "de" && entry.tags.empty() && !entry.crossReferences.empty());
}

// Whether an entry names the word among its cross references, alone or ending a phrase
// ("{ich/er/sie ging}" names "ging").
bool refersTo(const DictEntry& entry, std::string_view word) {
  const std::string target = lower(word);
  // Entries carry dozens of references: only those of the target's length in bytes are
  // lower-cased to compare (case changes keep the length in the scripts of these languages).
  auto same = [&](std::string_view candidate) { return candidate.size() == target.size() && lower(candidate) == target; };
  return std::any_of(entry.crossReferences.begin(), entry.crossReferences.end(), [&](const std::string& ref) {
    const auto blank = ref.rfind(' ');
    return same(ref) || (blank != std::string::npos && same(std::string_view(ref).substr(blank + 1)));
  });
}

}  // namespace

struct OfflineDictionary::Lemma {
  std::string base;
  // The base's own entries (not compound parts), or the word's form entries when no base
  // named by them could be trusted.
  std::vector<DictEntry> entries;
};

std::string freedictName(std::string_view language, std::string_view targetLanguage) {
  const auto from = threeLetterCode(language);
  const auto to = threeLetterCode(targetLanguage);
  if (from.empty() || to.empty() || from == to) return {};
  return "freedict-" + std::string(from) + "-" + std::string(to);
}

Result<std::unique_ptr<OfflineDictionary>> OfflineDictionary::open(const std::string& dictdDirectory,
                                                                   const std::string& hunspellDirectory,
                                                                   std::string language, std::string targetLanguage) {
  const std::string name = freedictName(language, targetLanguage);
  if (name.empty())
    return Error::of(ErrorCode::NotFound, "no offline dictionary for " + language + " → " + targetLanguage);
  auto stemmer = HunspellStemmer::open(hunspellDirectory, language);
  return openFiles(dictdDirectory + "/" + name + ".index", dictdDirectory + "/" + name + ".dict.dz",
                   stemmer.ok() ? std::move(stemmer).value() : nullptr, std::move(language),
                   std::move(targetLanguage));
}

Result<std::unique_ptr<OfflineDictionary>> OfflineDictionary::openFiles(const std::string& indexPath,
                                                                        const std::string& dataPath,
                                                                        std::unique_ptr<HunspellStemmer> stemmer,
                                                                        std::string language,
                                                                        std::string targetLanguage) {
  ORLAVIN_TRY(auto index, DictIndex::open(indexPath));
  ORLAVIN_TRY(auto data, DictzipFile::open(dataPath));
  auto dictionary = std::unique_ptr<OfflineDictionary>(new OfflineDictionary(
      std::move(index), std::move(data), std::move(stemmer), std::move(language), std::move(targetLanguage)));
  if (auto meta = dictionary->index_->meta("short")) {
    ORLAVIN_TRY(std::string text, dictionary->data_->read(meta->offset, meta->length));
    // The entry repeats its headword on the first line in some versions of dictfmt.
    std::string_view shortName = text;
    if (shortName.starts_with("00")) shortName = shortName.substr(std::min(shortName.size(), shortName.find('\n') + 1));
    while (!shortName.empty() && (shortName.back() == '\n' || shortName.back() == ' ')) shortName.remove_suffix(1);
    while (!shortName.empty() && (shortName.front() == '\n' || shortName.front() == ' ')) shortName.remove_prefix(1);
    dictionary->name_ = std::string(shortName);
  }
  if (dictionary->name_.empty()) dictionary->name_ = dataPath.substr(dataPath.rfind('/') + 1);
  return dictionary;
}

OfflineDictionary::OfflineDictionary(std::unique_ptr<DictIndex> index, std::unique_ptr<DictzipFile> data,
                                     std::unique_ptr<HunspellStemmer> stemmer, std::string language,
                                     std::string targetLanguage)
    : index_(std::move(index)),
      data_(std::move(data)),
      stemmer_(std::move(stemmer)),
      language_(std::move(language)),
      targetLanguage_(std::move(targetLanguage)) {}

Result<std::vector<DictEntry>> OfflineDictionary::entriesFor(std::string_view word) {
  std::vector<DictEntry> entries;
  auto hits = index_->find(lower(word));
  if (hits.size() > kMaxEntriesPerWord) hits.resize(kMaxEntriesPerWord);
  for (const auto& hit : hits) {
    if (hit.length > kMaxEntryBytes)
      return Error::of(ErrorCode::InvalidArgument, "dictionary " + name_ + ": the entry of \"" + std::string(word) +
                                                       "\" claims " + std::to_string(hit.length) + " bytes");
    ORLAVIN_TRY(std::string text, data_->read(hit.offset, hit.length));
    entries.push_back(parseEntry(text));
  }
  return entries;
}

Result<std::optional<OfflineDictionary::Lemma>> OfflineDictionary::findLemma(std::string_view word, int depth) {
  ORLAVIN_TRY(auto entries, entriesFor(word));
  auto lemmaEntries = [this](const std::vector<DictEntry>& all, std::string_view headword, bool exactCase) {
    std::vector<DictEntry> out;
    const std::string wanted = exactCase ? std::string(headword) : lower(headword);
    for (const auto& entry : all) {
      if (isCompoundPart(entry.headword) || isFormEntry(entry, language_) || entry.senses.empty()) continue;
      if ((exactCase ? entry.headword : lower(entry.headword)) == wanted) out.push_back(entry);
    }
    return out;
  };

  // 1. The word itself: as written, in lower case, and for German the noun's capital when
  //    the book wrote the word with capitals ("HAUS" in a heading). A word written in lower
  //    case is no German noun: its stems come before the capitalised form ("kleine" is
  //    "klein", not "Kleine").
  const std::string lowered = lower(word);
  const std::string nounSpelling = language_ == "de" ? capitalised(lowered) : std::string();
  const bool writtenLower = lowered == word;
  // An irregular form names its base outright: "was" is a form of "zijn" before it is the
  // Dutch word for wax. A word written with a capital is first a word of its own ("Waren",
  // goods), and only then a form at the start of a sentence ("War").
  auto irregular = [&]() -> Result<std::optional<Lemma>> {
    const auto base = irregularBase(language_, lowered);
    if (!base) return std::optional<Lemma>{};
    ORLAVIN_TRY(auto baseEntries, entriesFor(*base));
    auto own = lemmaEntries(baseEntries, *base, true);
    if (own.empty()) return std::optional<Lemma>{};
    return std::optional<Lemma>(Lemma{std::string(*base), std::move(own)});
  };
  if (writtenLower) {
    ORLAVIN_TRY(auto known, irregular());
    if (known) return known;
  }
  if (auto own = lemmaEntries(entries, word, true); !own.empty())
    return std::optional<Lemma>(Lemma{std::string(word), std::move(own)});
  if (!writtenLower) {
    ORLAVIN_TRY(auto known, irregular());
    if (known) return known;
  }
  std::vector<std::string> stems = stemmer_ ? stemmer_->stems(word) : std::vector<std::string>{};
  if (stems.empty() && stemmer_) stems = stemmer_->stems(lowered);
  //    A German word the book capitalised is most likely a noun: its capitalised stems come
  //    before its lower-case spelling ("Diamanten" is "Diamant", not the adjective "diamanten").
  if (language_ == "de" && !writtenLower) {
    for (const auto& stem : stems) {
      if (stem == word || capitalised(lower(stem)) != stem) continue;
      ORLAVIN_TRY(auto stemEntries, entriesFor(stem));
      auto own = lemmaEntries(stemEntries, stem, true);
      if (!own.empty()) return std::optional<Lemma>(Lemma{stem, std::move(own)});
    }
  }
  std::vector<std::string> spellings{lowered};
  if (!nounSpelling.empty() && !writtenLower) spellings.push_back(nounSpelling);
  for (const auto& spelling : spellings) {
    auto own = lemmaEntries(entries, spelling, true);
    if (!own.empty()) return std::optional<Lemma>(Lemma{spelling, std::move(own)});
  }

  // 2. The word's form entries name their base; Hunspell's stems decide between several.
  // Base forms named by the form entries: a reference itself, or the verb that ends a phrase
  // ("über jdn. kommen" names "kommen"). A base named by several of the word's entries comes
  // first ("gegangen" has an entry per sense of "gehen"), a Hunspell stem before all, and a
  // word named on its own before one met only at the end of a phrase.
  std::vector<std::string> references;
  std::vector<int> votes;
  std::vector<bool> fromPhrase;  // named only at the end of a phrase
  for (const auto& entry : entries) {
    if (!isFormEntry(entry, language_) || lower(entry.headword) != lowered) continue;
    std::vector<std::pair<std::string, bool>> named;
    for (const auto& ref : entry.crossReferences) {
      const auto blank = ref.rfind(' ');
      std::string base = blank == std::string::npos ? ref : ref.substr(blank + 1);
      if (base.empty() || base == word) continue;
      const auto seen = std::find_if(named.begin(), named.end(), [&](const auto& n) { return n.first == base; });
      if (seen == named.end()) named.emplace_back(std::move(base), blank != std::string::npos);
      else if (blank == std::string::npos) seen->second = false;
    }
    for (auto& [base, phrase] : named) {
      const auto at = std::find(references.begin(), references.end(), base);
      if (at == references.end()) {
        references.push_back(std::move(base));
        votes.push_back(1);
        fromPhrase.push_back(phrase);
      } else {
        const auto i = static_cast<std::size_t>(at - references.begin());
        ++votes[i];
        if (!phrase) fromPhrase[i] = false;
      }
    }
  }
  {
    std::vector<std::size_t> order(references.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool stemA = std::find(stems.begin(), stems.end(), references[a]) != stems.end();
      const bool stemB = std::find(stems.begin(), stems.end(), references[b]) != stems.end();
      if (stemA != stemB) return stemA;
      if (votes[a] != votes[b]) return votes[a] > votes[b];
      return !fromPhrase[a] && fromPhrase[b];
    });
    std::vector<std::string> sorted;
    for (auto i : order) sorted.push_back(references[i]);
    references = std::move(sorted);
  }
  // The base is the first reference that is one of Hunspell's stems or whose entries point
  // back at the form. A reference that does neither is not trusted: the form entry's own
  // translation ("erinnerte": "reminded") is a truer answer than a neighbour's.
  for (std::size_t i = 0; i < references.size() && i < kBaseCandidates; ++i) {
    ORLAVIN_TRY(auto refEntries, entriesFor(references[i]));
    auto own = lemmaEntries(refEntries, references[i], true);
    if (own.empty()) continue;
    const bool confirmed = std::find(stems.begin(), stems.end(), references[i]) != stems.end() ||
                           std::any_of(own.begin(), own.end(), [&](const DictEntry& e) { return refersTo(e, word); });
    if (confirmed) return std::optional<Lemma>(Lemma{references[i], std::move(own)});
  }
  std::vector<DictEntry> formsOwn;
  for (const auto& entry : entries)
    if (isFormEntry(entry, language_) && !entry.senses.empty() && lower(entry.headword) == lowered) formsOwn.push_back(entry);

  // 3. Hunspell's stems, the word's own case first ("Häuser" → "Haus" before "haus"); a stem
  //    that is itself a form ("liefen" → "lief") leads on to its base once.
  //    A German word the book wrote in lower case is no noun: "war" is not "Ware".
  const bool nounsExcluded = language_ == "de" && writtenLower;
  auto onlyNouns = [](const std::vector<DictEntry>& list) {
    return std::all_of(list.begin(), list.end(), [](const DictEntry& e) { return partOfSpeechOf(e) == "noun"; });
  };
  for (const auto& stem : stems) {
    if (stem == word) continue;
    ORLAVIN_TRY(auto stemEntries, entriesFor(stem));
    auto own = lemmaEntries(stemEntries, stem, true);
    if (!own.empty() && !(nounsExcluded && onlyNouns(own))) return std::optional<Lemma>(Lemma{stem, std::move(own)});
  }
  if (depth == 0) {
    for (const auto& stem : stems) {
      if (stem == word) continue;
      ORLAVIN_TRY(auto stemLemma, findLemma(stem, depth + 1));
      if (stemLemma && !(nounsExcluded && onlyNouns(stemLemma->entries))) return stemLemma;
    }
  }

  // 4. The German noun's spelling of a word written in lower case, then any letter case
  //    ("EU" tapped as "eu").
  if (!nounSpelling.empty() && writtenLower) {
    if (auto own = lemmaEntries(entries, nounSpelling, true); !own.empty())
      return std::optional<Lemma>(Lemma{nounSpelling, std::move(own)});
  }
  if (auto own = lemmaEntries(entries, word, false); !own.empty())
    return std::optional<Lemma>(Lemma{own.front().headword, std::move(own)});

  // 5. A German verb with its separable prefix attached: "ausging" is "aus" + the base of
  //    "ging", looked up as "ausgehen".
  if (depth == 0) {
    if (auto split = study::detectSeparableVerb("verb", word, language_)) {
      ORLAVIN_TRY(auto stemLemma, findLemma(split->stem, depth + 1));
      if (stemLemma) {
        const std::string joined = split->prefix + lower(stemLemma->base);
        ORLAVIN_TRY(auto joinedEntries, entriesFor(joined));
        auto own = lemmaEntries(joinedEntries, joined, true);
        if (!own.empty()) return std::optional<Lemma>(Lemma{joined, std::move(own)});
      }
    }
  }
  if (!formsOwn.empty()) return std::optional<Lemma>(Lemma{formsOwn.front().headword, std::move(formsOwn)});
  return std::optional<Lemma>{};
}

Result<std::optional<std::string>> OfflineDictionary::findPlural(const std::string& lemma,
                                                                 const std::vector<DictEntry>& entries) {
  // A plural spelt like its singular ("Mädchen") has a plural entry under the same word.
  ORLAVIN_TRY(auto sameWord, entriesFor(lemma));
  for (const auto& entry : sameWord)
    if (entry.headword == lemma && isPluralForm(entry)) return std::optional<std::string>(lemma);

  std::vector<std::string> candidates;
  const std::u16string lemmaLower = text::toLower(text::fromUtf8(lemma));
  for (const auto& entry : entries) {
    for (const auto& ref : entry.crossReferences) {
      if (ref.find(' ') != std::string::npos || ref == lemma) continue;
      // A plural begins as its singular does, up to an umlaut: "Haus" → "Häuser".
      const std::u16string refLower = text::toLower(text::fromUtf8(ref));
      if (refLower.empty() || lemmaLower.empty() || refLower[0] != lemmaLower[0]) continue;
      if (std::find(candidates.begin(), candidates.end(), ref) == candidates.end()) candidates.push_back(ref);
    }
  }
  for (std::size_t i = 0; i < candidates.size() && i < kPluralCandidates; ++i) {
    ORLAVIN_TRY(auto refEntries, entriesFor(candidates[i]));
    for (const auto& entry : refEntries) {
      if (entry.headword == candidates[i] && isPluralForm(entry) && refersTo(entry, lemma)) return std::optional<std::string>(candidates[i]);
    }
  }
  return std::optional<std::string>{};
}

Result<std::optional<OfflineEntry>> OfflineDictionary::lookup(std::string_view word) {
  ORLAVIN_TRY(auto lemma, findLemma(word, 0));
  if (!lemma) return std::optional<OfflineEntry>{};

  // The part of speech whose best sense ranks highest; its senses make the meaning.
  std::vector<const Sense*> all;
  std::vector<std::string> posOfSense;
  int order = 0;
  for (auto& entry : lemma->entries) {
    for (auto& sense : entry.senses) {
      sense.order = order++;
      all.push_back(&sense);
      posOfSense.push_back(partOfSpeechOf(entry));
    }
  }
  const auto ranked = rankSenses(all);
  const std::string pos = posOfSense[static_cast<std::size_t>(ranked.front()->order)];
  std::vector<const Sense*> chosen;
  for (const Sense* sense : all)
    if (posOfSense[static_cast<std::size_t>(sense->order)] == pos) chosen.push_back(sense);

  OfflineEntry out;
  out.dictionaryName = name_;
  auto& entry = out.entry;
  entry.word = std::string(word);
  entry.base = lemma->base;
  entry.pos = pos;
  entry.posCategory = std::string(ai::mapPOSCategory(pos));
  entry.meaning = shortMeaning(rankSenses(chosen));
  entry.source = std::string(kOfflineSource);

  if (entry.posCategory == "noun") {
    std::vector<DictEntry> nounEntries;
    Gender gender = Gender::None;
    for (const auto& e : lemma->entries) {
      if (partOfSpeechOf(e) != pos) continue;
      if (gender == Gender::None) gender = genderOf(e);
      nounEntries.push_back(e);
    }
    const std::string article = genderArticle(gender, language_, lemma->base);
    ORLAVIN_TRY(auto plural, findPlural(lemma->base, nounEntries));
    if (!article.empty() || plural) entry.nounInfo = bridge::NounInfo{article, plural.value_or("")};
  }
  return std::optional<OfflineEntry>{std::move(out)};
}

Result<std::optional<std::string>> OfflineDictionary::lemmaOf(std::string_view word) {
  ORLAVIN_TRY(auto lemma, findLemma(word, 0));
  if (!lemma) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(lemma->base));
}

OfflineDictionaries::OfflineDictionaries(std::string dictdDirectory, std::string hunspellDirectory)
    : dictdDirectory_(std::move(dictdDirectory)), hunspellDirectory_(std::move(hunspellDirectory)) {}

Result<OfflineDictionary*> OfflineDictionaries::dictionary(const std::string& language,
                                                           const std::string& targetLanguage) {
  std::lock_guard lock(mutex_);
  const std::string key = language + ":" + targetLanguage;
  auto it = opened_.find(key);
  if (it == opened_.end()) {
    it = opened_.emplace(key, OfflineDictionary::open(dictdDirectory_, hunspellDirectory_, language, targetLanguage))
             .first;
  }
  if (!it->second.ok()) return it->second.error();
  return it->second.value().get();
}

Result<std::optional<OfflineEntry>> OfflineDictionaries::lookup(std::string_view word, const std::string& language,
                                                                const std::string& targetLanguage) {
  ORLAVIN_TRY(OfflineDictionary * dictionary, this->dictionary(language, targetLanguage));
  return dictionary->lookup(word);
}

}  // namespace orlavin::dict
