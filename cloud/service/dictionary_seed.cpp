/*
 * Copies an offline dictionary into the shared dictionary tables for one language pair. Each index
 * headword is expanded into its tappable spellings, and each spelling is looked up to find its
 * base form. Each base form gets one dictionary_entries row, and a spelling that differs from its
 * base gets a dictionary_forms row pointing at that entry. Seeder caches base-form ids across
 * headwords. seedDictionary runs the whole pass in one write transaction, so an error leaves both
 * tables unchanged. The counts tally only newly inserted rows.
 */
#include "cloud/service/dictionary_seed.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "cloud/service/util.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud {
namespace {

// Taps land on single words: phrases, and the "Haus…" stems of compounds, are never looked up.
bool tappable(std::string_view headword) {
  // Rejects empty headwords, those holding a space and those holding a U+2026 ellipsis.
  return !headword.empty() && headword.find(' ') == std::string_view::npos &&
         headword.find("\xE2\x80\xA6") == std::string_view::npos;  // …
}

class Seeder {
 public:
  Seeder(SqlConnection& db, dict::OfflineDictionary& dictionary, std::string language, std::string target)
      : db_(db), dictionary_(dictionary), language_(std::move(language)), target_(std::move(target)) {}

  Result<void> headword(std::string_view key) {
    // The index keeps headwords in lower case; the entries say how each is written ("Haus").
    ORLAVIN_TRY(auto entries, dictionary_.entriesFor(key));
    // The set removes duplicate spellings and sorts them, so two entries both written "Haus" are
    // processed once.
    std::set<std::string> spellings;
    for (const auto& entry : entries)
      if (tappable(entry.headword)) spellings.insert(entry.headword);
    for (const auto& spelling : spellings) ORLAVIN_TRY_VOID(word(spelling));
    return success();
  }

  DictionarySeedCounts counts;

 private:
  Result<void> word(const std::string& written) {
    ORLAVIN_TRY(auto found, dictionary_.lookup(written));
    if (!found) return success();
    const bridge::WordAnnotation& entry = found->entry;
    ORLAVIN_TRY(auto entryId, lemmaEntry(entry.base));
    // A word whose base form has no entry gets no form row, and neither does the base form itself.
    // For example, "Häuser" with base "Haus" adds the form "häuser", while "Haus" adds nothing.
    if (!entryId || lowerKey(entry.base) == lowerKey(written)) return success();
    ORLAVIN_TRY(auto added, db_.execute("INSERT INTO dictionary_forms (entry_id, language, target_lang, form_key) "
                                        "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                                        {*entryId, language_, target_, lowerKey(written)}));
    // execute reports affected rows, so a form that already exists adds 0.
    counts.forms += added;
    return success();
  }

  // The id of the shared entry of a lemma, added from the dictionary when there is none.
  Result<std::optional<std::string>> lemmaEntry(const std::string& base) {
    const std::string key = lowerKey(base);
    // Misses are cached as empty ids too, so a base form that failed once is not looked up again.
    if (auto known = ids_.find(key); known != ids_.end()) return known->second;
    ORLAVIN_TRY(auto found, dictionary_.lookup(base));
    std::optional<std::string> id;
    // The base is accepted only when looking it up gives itself as the base again; otherwise no
    // entry is made for it.
    if (found && lowerKey(found->entry.base) == key) {
      const bridge::WordAnnotation& entry = found->entry;
      std::optional<std::string> nounInfo;
      if (entry.nounInfo) nounInfo = nlohmann::json(*entry.nounInfo).dump();
      // An existing entry for the same word key is left as it is. The SELECT then gives its id,
      // whether it is new or old.
      ORLAVIN_TRY(auto added,
                  db_.execute("INSERT INTO dictionary_entries (id, language, target_lang, word_key, word, pos, "
                              "pos_category, base_form, meaning, noun_info, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                              "ON CONFLICT (language, target_lang, word_key) DO NOTHING",
                              {newId(), language_, target_, key, entry.base, entry.pos, entry.posCategory, entry.base,
                               entry.meaning, sqlText(nounInfo), nowIso()}));
      counts.entries += added;
      ORLAVIN_TRY(auto rows, db_.query("SELECT id FROM dictionary_entries WHERE language = ? AND target_lang = ? "
                                       "AND word_key = ?",
                                       {language_, target_, key}));
      if (!rows.empty()) id = rows[0].text(0);
    }
    ids_.emplace(key, id);
    return id;
  }

  SqlConnection& db_;
  dict::OfflineDictionary& dictionary_;
  const std::string language_;
  const std::string target_;
  std::map<std::string, std::optional<std::string>> ids_;  // lemma key → shared entry id
};

}  // namespace

Result<DictionarySeedCounts> seedDictionary(SqlConnection& db, dict::OfflineDictionary& dictionary,
                                            const std::string& language, const std::string& targetLanguage) {
  Seeder seeder(db, dictionary, language, targetLanguage);
  ORLAVIN_TRY_VOID(db.begin(TxMode::Write));
  // Stops at the first failing headword and rolls back everything seeded so far.
  for (std::string_view key : dictionary.headwords()) {
    auto done = seeder.headword(key);
    if (!done) {
      (void)db.rollback();
      return done.takeError();
    }
  }
  ORLAVIN_TRY_VOID(db.commit());
  log::write(log::Level::Info,
             "[dictionary] seeded " + language + "→" + targetLanguage + " from " + dictionary.name() + ": " +
                 std::to_string(seeder.counts.entries) + " entries, " + std::to_string(seeder.counts.forms) + " forms",
             "cloud");
  return seeder.counts;
}

}  // namespace orlavin::cloud
