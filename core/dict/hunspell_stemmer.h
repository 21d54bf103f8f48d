#pragma once
// Stems of a word through Hunspell's affix rules ("Häuser" → "Haus", "chevaux" → "cheval"),
// with the dictionaries Debian installs under /usr/share/hunspell. Irregular forms that the
// dictionary lists as words of their own ("ging") have no stem but themselves.
//
// Hunspell keeps state between calls, so a stemmer serialises its calls with a mutex and may
// be shared between threads.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

class Hunspell;

namespace orlavin::dict {

// The Hunspell dictionary name for a book language ("de" → "de_DE"), empty when we have none.
std::string_view hunspellDictionaryFor(std::string_view language);

class HunspellStemmer {
 public:
  // Opens <directory>/<name>.aff and .dic for the language; NotFound when not installed.
  static Result<std::unique_ptr<HunspellStemmer>> open(const std::string& directory, std::string_view language);
  ~HunspellStemmer();

  // The stems Hunspell finds for a UTF-8 word, in its order, without repeats; the word itself
  // is among them when the dictionary lists it as is. Empty for a word it does not know.
  std::vector<std::string> stems(std::string_view word);

 private:
  HunspellStemmer(std::unique_ptr<Hunspell> hunspell, bool latin1);
  std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;  // guarded by mutex_
  const bool latin1_;                   // the dictionary is ISO-8859-1, not UTF-8
};

}  // namespace orlavin::dict
