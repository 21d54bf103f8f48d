#pragma once
// Word lookup with no network and no AI: the FreeDict dictionary of a language pair, read
// from its dictd files, with lemmas found through the dictionary's own form entries, Hunspell
// stems and the German separable-verb split. The answer is the lookup's usual entry record,
// marked as coming from the offline dictionary.
//
// OfflineDictionaries opens each language pair the first time it is asked for and keeps it
// for the life of the process; every method may be called from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/commands.gen.h"
#include "core/base/result.h"
#include "core/dict/dict_index.h"
#include "core/dict/dictzip_file.h"
#include "core/dict/freedict_entry.h"
#include "core/dict/hunspell_stemmer.h"

namespace orlavin::dict {

inline constexpr std::string_view kOfflineSource = "offline dictionary";
inline constexpr std::string_view kDefaultDictdDirectory = "/usr/share/dictd";
inline constexpr std::string_view kDefaultHunspellDirectory = "/usr/share/hunspell";

struct OfflineEntry {
  bridge::WordAnnotation entry;  // its source is kOfflineSource
  std::string dictionaryName;    // the dictionary's own short description
};

// The FreeDict file stem for a pair of two-letter codes ("de", "en" → "freedict-deu-eng"),
// empty when either language has no three-letter code here.
std::string freedictName(std::string_view language, std::string_view targetLanguage);

class OfflineDictionary {
 public:
  // Opens <dictdDirectory>/<freedictName>.index and .dict.dz and, when installed, the
  // Hunspell dictionary of `language` (without it, lemmas come from the dictionary alone).
  static Result<std::unique_ptr<OfflineDictionary>> open(const std::string& dictdDirectory,
                                                         const std::string& hunspellDirectory,
                                                         std::string language, std::string targetLanguage);
  // The same from explicit files (tests with a small dictionary); `stemmer` may be null.
  static Result<std::unique_ptr<OfflineDictionary>> openFiles(const std::string& indexPath,
                                                              const std::string& dataPath,
                                                              std::unique_ptr<HunspellStemmer> stemmer,
                                                              std::string language, std::string targetLanguage);

  // The entry for a word as tapped in the book; nothing when no lemma of it is in the
  // dictionary. A dictionary file that cannot be read is an error.
  //
  // The lemma is, in order: the base of an irregular form written in lower case
  // (irregular_forms.h); the word as written; the base of an irregular form written with a
  // capital; for a capitalised German word its
  // capitalised Hunspell stems; the word in lower case (and capitalised, for German words
  // written in capitals); the base that the word's form entries name and that a stem or a
  // back-reference confirms; Hunspell stems (a stem that is itself a form leads on once; a
  // German word written in lower case never becomes a noun); the German noun spelling of a
  // lower-case word; any letter case; a German separable prefix split off and put back on the
  // base of the rest ("ausging" → "ausgehen"); last, the form entries' own translation.
  // Among the lemma's entries, the part of speech of the best-ranked sense is taken and the
  // meaning made of that part of speech's best senses. A German noun gets its article from
  // the gender and its plural from the plural entry that points back at it.
  Result<std::optional<OfflineEntry>> lookup(std::string_view word);

  // The lemma alone, found as lookup() finds it; nothing when the word has none here.
  Result<std::optional<std::string>> lemmaOf(std::string_view word);

  // The parsed entries whose index key is the word lower-cased, in file order (at most 64).
  // An entry the index gives an implausible length (over 256 KB) is an error, not a read.
  Result<std::vector<DictEntry>> entriesFor(std::string_view word);

  // Every headword of the index (lower case, as the index keeps them), in file order.
  std::vector<std::string_view> headwords() const { return index_->headwords(); }

  const std::string& name() const { return name_; }

 private:
  OfflineDictionary(std::unique_ptr<DictIndex> index, std::unique_ptr<DictzipFile> data,
                    std::unique_ptr<HunspellStemmer> stemmer, std::string language, std::string targetLanguage);
  struct Lemma;
  // `depth` 0 for the tapped word; 1 when following a stem or a split once, no further.
  Result<std::optional<Lemma>> findLemma(std::string_view word, int depth);
  Result<std::optional<std::string>> findPlural(const std::string& lemma, const std::vector<DictEntry>& entries);

  std::unique_ptr<DictIndex> index_;
  std::unique_ptr<DictzipFile> data_;
  std::unique_ptr<HunspellStemmer> stemmer_;
  const std::string language_;
  const std::string targetLanguage_;
  std::string name_;
};

class OfflineDictionaries {
 public:
  OfflineDictionaries(std::string dictdDirectory = std::string(kDefaultDictdDirectory),
                      std::string hunspellDirectory = std::string(kDefaultHunspellDirectory));

  // The pair's dictionary, opened on first use. NotFound when it is not installed; a failed
  // open is remembered and not retried in this process.
  Result<OfflineDictionary*> dictionary(const std::string& language, const std::string& targetLanguage);

  Result<std::optional<OfflineEntry>> lookup(std::string_view word, const std::string& language,
                                             const std::string& targetLanguage);

 private:
  const std::string dictdDirectory_;
  const std::string hunspellDirectory_;
  std::mutex mutex_;
  std::map<std::string, Result<std::unique_ptr<OfflineDictionary>>> opened_;  // guarded by mutex_
};

}  // namespace orlavin::dict
