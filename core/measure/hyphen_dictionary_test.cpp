/*
 * Checks the fast loader against libhyphen's own hnj_hyphen_load. For each pattern file, both
 * dictionaries are described field by field and must print the same text. Sample words must then
 * get the same breaks and replacements from hnj_hyphen_hyphenate2. Files are written to a
 * temporary directory; installed dictionaries are used when present.
 */
#include "core/measure/hyphen_dictionary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/test_dir.h"

namespace orlavin::measure {
namespace {

// Hands a loaded dictionary to hnj_hyphen_free when a test leaves scope, including on an early
// ASSERT return.
struct DictFree {
  void operator()(HyphenDict* d) const {
    if (d) hnj_hyphen_free(d);
  }
};
using DictPtr = std::unique_ptr<HyphenDict, DictFree>;

// Quotes a C string and prints a null pointer as null, so an empty string and a missing one
// describe differently.
std::string text(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

// Every field of every state of every level, as text: two loads are the same automaton when
// their descriptions are equal (and a difference shows where).
std::string describe(const HyphenDict* dict) {
  std::ostringstream out;
  // At most three levels are walked. A one-level file gives the default level linked to the
  // patterns' level, and the cap bounds the walk whatever the links are.
  for (int level = 0; dict != nullptr && level < 3; ++level, dict = dict->nextlevel) {
    out << "level " << level << " min " << int(dict->lhmin) << ' ' << int(dict->rhmin) << ' ' << int(dict->clhmin) << ' '
        << int(dict->crhmin) << " utf8 " << dict->utf8 << " cset " << text(dict->cset) << " states " << dict->num_states
        << " nohyphen";
    if (dict->nohyphen) {
      const char* p = dict->nohyphen;
      // The no-break list is stored as nohyphenl+1 strings back to back, each ended by a NUL, so p
      // steps past each terminator to reach the next.
      for (int k = 0; k <= dict->nohyphenl; ++k, p += std::strlen(p) + 1) out << ' ' << text(p);
    } else {
      out << " null";
    }
    out << '\n';
    for (int s = 0; s < dict->num_states; ++s) {
      const HyphenState& st = dict->states[s];
      // libhyphen leaves the replacement fields of a state without a pattern unset: unread.
      out << s << ' ' << text(st.match) << ' ' << text(st.repl);
      if (st.match) out << ' ' << int(st.replindex) << ' ' << int(st.replcut);
      out << " ->" << st.fallback_state;
      // Transitions print as letter then target state, in stored order, so a different insertion
      // order also shows up as a difference.
      for (int t = 0; t < st.num_trans; ++t) out << ' ' << st.trans[t].ch << st.trans[t].new_state;
      out << '\n';
    }
  }
  return out.str();
}

// Breaks as hnj_hyphen_hyphenate2 marks them, with replacements, in the dictionary's bytes.
std::string hyphenate(HyphenDict* dict, const std::string& word) {
  // The buffer is the word length plus five, the size the hyphenator uses too. An odd digit at
  // byte i marks a break after that byte, printed as - or as the bracketed replacement.
  std::vector<char> hyphens(word.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(dict, word.data(), static_cast<int>(word.size()), hyphens.data(), nullptr, &rep, &pos, &cut);
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    out += word[i];
    if (hyphens[i] & 1) out += rep && rep[i] ? "[" + std::string(rep[i]) + "]" : "-";
  }
  // rep stays null unless the call fills it; its entries and all three arrays are released with
  // free.
  if (rep) {
    for (std::size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return out;
}

void expectSameAsLibhyphen(const std::string& path, const std::vector<std::string>& words) {
  DictPtr theirs(hnj_hyphen_load(path.c_str()));
  DictPtr ours(loadHyphenDictionary(path));
  ASSERT_TRUE(theirs);
  ASSERT_TRUE(ours);
  // The structure is compared before any word, so a wrong state shows in the description diff and
  // not only as a wrong break.
  EXPECT_EQ(describe(ours.get()), describe(theirs.get())) << path;
  for (const std::string& word : words) EXPECT_EQ(hyphenate(ours.get(), word), hyphenate(theirs.get(), word)) << word;
}

TEST(HyphenDictionary, BuildsTheAutomatonLibhyphenBuildsFromEachKindOfPatternFile) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> words;
  };
  // The 120 letters exceed one read, so the line arrives in pieces, and each piece becomes a
  // separate pattern in both loaders.
  const std::string longLine = std::string(120, 'q') + "1r\n";
  const std::vector<Case> cases = {
      {"plain ISO-8859-1 with minimums, comments, CRLF and a line longer than a read",
       "ISO8859-1\r\nLEFTHYPHENMIN 2\r\nRIGHTHYPHENMIN 3\r\n% a comment\r\n.ab1c\r\n1ba\r\nb1c\r\n2b1c\r\nx\xe4" "1y\r\n" + longLine,
       {"abcabc", "babc", "xx\xe4yy", "ab-ba", "don't"}},
      {"UTF-8 with a replacement, a list of no-break characters and a compound level",
       "UTF-8\nNOHYPHEN -,\xe2\x80\x93\nCOMPOUNDLEFTHYPHENMIN 2\nCOMPOUNDRIGHTHYPHENMIN 2\nf1f/ff=f,1,2\n\xc3\xa4" "1b/\xc3\xa4=b\n"
       "1ba\nNEXTLEVEL\n1-1\n1'1\n",
       {}},
      {"UTF-8 with only one level gets the default second level", "UTF-8\nn1n\n.un1\n", {"unnnun", "ab\xe2\x80\x93" "cd"}},
      {"an empty file", "", {"abc"}},
  };
  TestDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / "hyph_test.dic").string();
    std::ofstream(path, std::ios::binary) << c.content;
    expectSameAsLibhyphen(path, c.words);
  }
}

TEST(HyphenDictionary, BuildsTheInstalledDictionariesStateForState) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> installed = {
      {"/usr/share/hyphen/hyph_de_DE.dic",
       {"donaudampfschifffahrtsgesellschaft", "silbentrennung", "gr\xfc\xdf" "e", "bl\xe4ttern", "zucker", "schifffahrt"}},
      {"/usr/share/hyphen/hyph_en_US.dic", {"hyphenation", "whale", "extraordinary", "leviathan"}},
  };
  int found = 0;
  for (const auto& [path, words] : installed) {
    // Missing dictionaries are skipped one by one; the test as a whole is skipped only when
    // neither is installed.
    if (!std::filesystem::exists(path)) continue;
    ++found;
    expectSameAsLibhyphen(path, words);
  }
  if (found == 0) GTEST_SKIP() << "no hyphenation dictionaries installed (hyphen-de, hyphen-en-us)";
}

TEST(HyphenDictionary, AMissingFileGivesNoDictionary) {
  EXPECT_EQ(loadHyphenDictionary("/nonexistent/hyph_xx.dic"), nullptr);
}

}  // namespace
}  // namespace orlavin::measure
