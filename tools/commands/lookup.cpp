// orlavin-tool lookup WORD --lang CODE --target CODE: looks a word up in the on-device
// dictionary of the language pair (lemma included) and prints the entry as JSON with where it
// came from and the time taken to open the dictionary and to look the word up.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/dict/offline_dictionary.h"
#include "tools/tool_command.h"

namespace orlavin::tool {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return static_cast<double>(static_cast<long long>(ms * 1000 + 0.5)) / 1000;
}

// Any argument that is not a recognised flag with a value after it becomes a word. A trailing
// "--lang" with nothing after it is therefore looked up as a word. The pair is German to English
// unless --lang or --target says otherwise.
int runLookup(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  std::string language = "de";
  std::string target = "en";
  std::string dictdDirectory(dict::kDefaultDictdDirectory);
  std::string hunspellDirectory(dict::kDefaultHunspellDirectory);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lang" && i + 1 < args.size()) language = args[++i];
    else if (args[i] == "--target" && i + 1 < args.size()) target = args[++i];
    else if (args[i] == "--dictd" && i + 1 < args.size()) dictdDirectory = args[++i];
    else if (args[i] == "--hunspell" && i + 1 < args.size()) hunspellDirectory = args[++i];
    else words.push_back(args[i]);
  }
  // Exit status 2 marks a usage error, and 1 marks a failure while looking up.
  if (words.empty()) {
    std::fprintf(stderr, "usage: orlavin-tool lookup WORD... [--lang CODE] [--target CODE]\n");
    return 2;
  }
  dict::OfflineDictionaries dictionaries(dictdDirectory, hunspellDirectory);
  // openMs times only the opening of the pair's dictionary, not the construction of the collection
  // before it. The dictionary is opened once and shared by every word.
  const auto openStart = Clock::now();
  auto dictionary = dictionaries.dictionary(language, target);
  const double openMs = msSince(openStart);
  if (!dictionary.ok()) {
    std::fprintf(stderr, "%s\n", dictionary.error().message.c_str());
    return 1;
  }
  nlohmann::json results = nlohmann::json::array();
  // Each word is timed on its own. The first lookup error ends the command with status 1 and
  // prints nothing to standard output, so the results gathered so far are discarded.
  for (const auto& word : words) {
    const auto start = Clock::now();
    auto found = (*dictionary)->lookup(word);
    const double lookupMs = msSince(start);
    if (!found.ok()) {
      std::fprintf(stderr, "%s\n", found.error().message.c_str());
      return 1;
    }
    nlohmann::json result = {{"word", word}, {"lookupMs", lookupMs}};
    // A successful lookup with an empty optional means the word was not found. Then "entry" is
    // null and the "source" and "dictionary" keys are left out. A found entry without a source is
    // given an empty string.
    if (found->has_value()) {
      result["entry"] = (*found)->entry;
      result["source"] = (*found)->entry.source.value_or("");
      result["dictionary"] = (*found)->dictionaryName;
    } else {
      result["entry"] = nullptr;
    }
    results.push_back(std::move(result));
  }
  nlohmann::json out = {{"language", language}, {"target", target}, {"openMs", openMs}};
  // With a single word, its keys are merged into the top-level object, giving the flat form the
  // usage describes. No key clashes with language, target or openMs.
  if (results.size() == 1) {
    out.update(results[0]);
  } else {
    out["results"] = std::move(results);
  }
  std::printf("%s\n", dumpJson(out, 2).c_str());
  return 0;
}

}  // namespace

// The macro defines a static Registrar, so the command joins the registry during static
// initialisation, before main runs.
ORLAVIN_TOOL_COMMAND(lookup, "lookup", "look a word up in the on-device dictionary",
                     "orlavin-tool lookup WORD... [--lang CODE] [--target CODE] [--dictd DIR] [--hunspell DIR]\n"
                     "  Finds the word's lemma (the word itself, the dictionary's form entries, Hunspell stems,\n"
                     "  a German separable prefix) in the FreeDict dictionary of the pair (de → en unless\n"
                     "  told) and prints JSON: language, target, openMs, word, lookupMs, entry (the lookup's\n"
                     "  entry record, null when the word is not found), source and dictionary. Several words\n"
                     "  give a \"results\" list, timed one by one after a single open.",
                     &runLookup);

}  // namespace orlavin::tool
