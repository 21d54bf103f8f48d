/*
 * Opens the Hunspell dictionary pair of a book language and returns a word's stems as UTF-8
 * without repeats. open maps the language to a dictionary name, checks that both files exist, and
 * accepts only UTF-8 or ISO-8859-1 dictionaries, recording which one it got. stems converts the
 * query to Latin-1 when needed, asks Hunspell under the mutex, and converts the stems back.
 */
#include "core/dict/hunspell_stemmer.h"

#include <hunspell.hxx>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace orlavin::dict {
namespace {

// Codes are compared whole, so "pt" and "pt-BR" both reach pt_BR while any other regional code,
// such as "pt-PT", finds nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kDictionaries = {{
    {"de", "de_DE"}, {"en", "en_US"}, {"es", "es_ES"}, {"fr", "fr"},
    {"it", "it_IT"}, {"nl", "nl"},    {"pt", "pt_BR"}, {"pt-BR", "pt_BR"},
}};

bool fileExists(const std::string& path) {
  struct stat st {};
  // A directory with the dictionary's name does not count as installed.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Hunspell speaks the dictionary's own encoding; the Latin-1 ones need their words converted.
std::optional<std::string> utf8ToLatin1(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
      // Lead bytes 0xC2 and 0xC3 are the only two-byte sequences reaching U+0080..U+00FF. Their
      // low two bits become the byte's top bits: C3 A4 gives (3 << 6) | 0x24 = 0xE4. A lead byte
      // in the last position fails the length check and yields nothing.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    } else {
      return std::nullopt;  // not representable: Hunspell cannot know the word
    }
  }
  return out;
}

std::string latin1ToUtf8(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // The reverse of utf8ToLatin1: 0xE4 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x24 = 0xA4.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string_view hunspellDictionaryFor(std::string_view language) {
  for (const auto& [code, name] : kDictionaries)
    if (code == language) return name;
  return {};
}

Result<std::unique_ptr<HunspellStemmer>> HunspellStemmer::open(const std::string& directory, std::string_view language) {
  const std::string_view name = hunspellDictionaryFor(language);
  if (name.empty()) return Error::of(ErrorCode::NotFound, "no Hunspell dictionary for language " + std::string(language));
  const std::string base = directory + "/" + std::string(name);
  if (!fileExists(base + ".aff") || !fileExists(base + ".dic"))
    return Error::of(ErrorCode::NotFound, "Hunspell dictionary " + base + " is not installed");
  auto hunspell = std::make_unique<Hunspell>((base + ".aff").c_str(), (base + ".dic").c_str());
  const std::string encoding = hunspell->get_dic_encoding();
  const bool latin1 = encoding == "ISO8859-1" || encoding == "ISO-8859-1";
  // An unsupported encoding is an InvalidArgument error, kept apart from the NotFound of a missing
  // dictionary.
  if (!latin1 && encoding != "UTF-8")
    return Error::of(ErrorCode::InvalidArgument, "Hunspell dictionary " + base + " uses " + encoding);
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<HunspellStemmer>(new HunspellStemmer(std::move(hunspell), latin1));
}

HunspellStemmer::HunspellStemmer(std::unique_ptr<Hunspell> hunspell, bool latin1)
    : hunspell_(std::move(hunspell)), latin1_(latin1) {}

HunspellStemmer::~HunspellStemmer() = default;

std::vector<std::string> HunspellStemmer::stems(std::string_view word) {
  std::string query(word);
  if (latin1_) {
    auto converted = utf8ToLatin1(word);
    // A word with characters outside Latin-1 gets no stems and never reaches Hunspell.
    if (!converted) return {};
    query = std::move(*converted);
  }
  std::vector<std::string> found;
  {
    std::lock_guard lock(mutex_);
    found = hunspell_->stem(query);
  }
  std::vector<std::string> out;
  for (auto& stem : found) {
    // Distinct Latin-1 stems stay distinct in UTF-8. The linear search keeps each stem at its
    // first position in Hunspell's order.
    std::string text = latin1_ ? latin1ToUtf8(stem) : std::move(stem);
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace orlavin::dict
