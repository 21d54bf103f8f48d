#pragma once
// Loading the device's open dictionaries into the shared dictionary
// (`orlavin-cloud seed-dictionary`), so that a cloud lookup answers before any AI request.

#include <cstdint>
#include <string>

#include "cloud/store/sql.h"
#include "core/dict/offline_dictionary.h"

namespace orlavin::cloud {

struct DictionarySeedCounts {
  std::int64_t entries = 0;  // lemma entries added
  std::int64_t forms = 0;    // inflected forms added, each pointing at its lemma's entry
};

// Adds an entry for every single-word lemma of the dictionary, built as the device's lookup
// builds it, and for every inflected form the dictionary lists, a form pointing at its lemma's
// entry. What the shared dictionary already holds — written by the AI, by a user or by an
// earlier seed — is kept as it is. One transaction: a failure leaves the dictionary as it was.
Result<DictionarySeedCounts> seedDictionary(SqlConnection& db, dict::OfflineDictionary& dictionary,
                                            const std::string& language, const std::string& targetLanguage);

}  // namespace orlavin::cloud
