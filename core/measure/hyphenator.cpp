/*
 * Finds word-internal hyphenation points in UTF-16 text with libhyphen. A language tag picks an
 * installed dictionary file, which is loaded once per process on a background thread and shared
 * through a future by every Hyphenator for it. appendHyphenationPoints cuts text into letter runs
 * and asks the Hyphenator for each run. The Hyphenator caches, per word, the offsets that compute
 * derives by lowercasing, encoding, calling hnj_hyphen_hyphenate2 and mapping byte breaks back to
 * UTF-16 units.
 */
#include "core/measure/hyphenator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include <hyphen.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/measure/hyphen_dictionary.h"

namespace orlavin::measure {

// Owns a loaded dictionary, which is null when loading failed, and frees it when the last shared
// reference goes.
struct Hyphenator::Dict {
  HyphenDict* dict = nullptr;
  ~Dict() {
    if (dict) hnj_hyphen_free(dict);
  }
};

namespace {

constexpr int kMinWordLength = 5;

using DictFuture = std::shared_future<std::shared_ptr<const Hyphenator::Dict>>;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The installed dictionary file of a language: "de-AT" → hyph_de_AT.dic, then hyph_de.dic.
std::string dictionaryPath(std::string_view language, std::string_view dictionaryDir) {
  const std::size_t dash = language.find_first_of("-_");
  const std::string primary = lowerAscii(language.substr(0, dash));
  // The primary subtag must be one to eight ASCII letters after lowering; anything else gives no
  // path instead of a file name built from it.
  if (primary.empty() || primary.size() > 8 ||
      !std::all_of(primary.begin(), primary.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return {};
  }
  std::vector<std::string> names;
  if (dash != std::string_view::npos) {
    std::string region(language.substr(dash + 1));
    // A region counts only when it is exactly two letters, so "en-Latn" or "es-419" fall back to
    // the primary name alone.
    if (region.size() == 2 &&
        std::all_of(region.begin(), region.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
      for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back("hyph_" + primary + "_" + region + ".dic");
    }
  }
  names.push_back("hyph_" + primary + ".dic");
  for (const std::string& name : names) {
    const std::filesystem::path path = std::filesystem::path(dictionaryDir) / name;
    std::error_code ec;
    // The canonical path is the cache key, so names that reach the same file share one load. If
    // canonicalization fails, its empty result means no dictionary.
    if (std::filesystem::is_regular_file(path, ec)) return std::filesystem::canonical(path, ec).string();
  }
  return {};
}

// Every dictionary the process has asked for, by file, loading or loaded.
DictFuture dictionaryOf(const std::string& path) {
  // Entries are never removed, and a failed load stays cached as a null dictionary, so each path
  // starts at most one load per process.
  static std::mutex mutex;
  static std::map<std::string, DictFuture> dictionaries;
  // The lock covers only lookup and insertion; the load itself runs on the async thread, so
  // callers are not held while a file is read.
  std::lock_guard lock(mutex);
  auto it = dictionaries.find(path);
  if (it == dictionaries.end()) {
    DictFuture loading = std::async(std::launch::async, [path]() -> std::shared_ptr<const Hyphenator::Dict> {
                           auto d = std::make_shared<Hyphenator::Dict>();
                           d->dict = loadHyphenDictionary(path);
                           return d;
                         }).share();
    it = dictionaries.emplace(path, std::move(loading)).first;
  }
  return it->second;
}

}  // namespace

void preloadHyphenation(std::string_view language, std::string_view dictionaryDir) {
  const std::string path = dictionaryPath(language, dictionaryDir);
  // Starts the load without waiting, so a later forLanguage for the same file finds it already
  // under way or done.
  if (!path.empty()) dictionaryOf(path);
}

Hyphenator::Hyphenator(DictFuture dict) : dict_(std::move(dict)) {}
Hyphenator::~Hyphenator() = default;

std::unique_ptr<Hyphenator> Hyphenator::forLanguage(std::string_view language, std::string_view dictionaryDir) {
  const std::string path = dictionaryPath(language, dictionaryDir);
  // Returns null only when no file matches. A matching file that later fails to load still yields
  // a Hyphenator, but its words get no breaks.
  if (path.empty()) return nullptr;
  return std::unique_ptr<Hyphenator>(new Hyphenator(dictionaryOf(path)));
}

// Polls with a zero timeout. compute calls get(), which blocks until the load finishes, so calling
// points before ready waits for the load.
bool Hyphenator::ready() const { return dict_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

const std::vector<int>& Hyphenator::points(std::u16string_view word) {
  if (auto it = cache_.find(word); it != cache_.end()) return it->second;
  // Past 200,000 words the whole cache is dropped, which also invalidates any reference returned
  // earlier.
  if (cache_.size() >= 200'000) cache_.clear();
  return cache_.emplace(std::u16string(word), compute(word)).first->second;
}

std::vector<int> Hyphenator::compute(std::u16string_view word) const {
  std::vector<int> out;
  if (static_cast<int>(word.size()) < kMinWordLength || word.size() > 90) return out;

  // The dictionaries expect lower case.
  std::u16string lower(word.size() + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t lowerLen = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), word.data(),
                                        static_cast<int32_t>(word.size()), "", &status);
  // Lowercasing must keep the length, because the returned offsets refer to the caller's word; a
  // word whose lower case grows or shrinks gets no breaks.
  if (U_FAILURE(status) || lowerLen != static_cast<int32_t>(word.size())) return out;
  lower.resize(static_cast<std::size_t>(lowerLen));

  // Encode in the dictionary's character set, remembering the UTF-16 offset after each byte.
  HyphenDict* dict = dict_.get()->dict;
  if (dict == nullptr) return out;  // the file could not be read
  std::string bytes;
  std::vector<int> unitAfterByte;
  std::size_t k = 0;
  while (k < lower.size()) {
    UChar32 cp = 0;
    U16_NEXT(lower.data(), k, lower.size(), cp);
    if (dict->utf8) {
      char buf[4];
      int32_t n = 0;
      UBool err = false;
      U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, cp, err);
      if (err) return out;
      bytes.append(buf, static_cast<std::size_t>(n));
      // Every byte of a code point gets the offset just after that code point; for example, a
      // two-byte letter at unit 0 gives both of its bytes offset 1.
      for (int b = 0; b < n; ++b) unitAfterByte.push_back(static_cast<int>(k));
    } else {
      if (cp > 0xFF) return out;  // an ISO-8859-1 dictionary cannot hold this word
      bytes.push_back(static_cast<char>(cp));
      unitAfterByte.push_back(static_cast<int>(k));
    }
  }

  // The buffer has five spare bytes beyond the word; an odd digit at byte b marks a possible break
  // after that byte.
  std::vector<char> hyphens(bytes.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  if (hnj_hyphen_hyphenate2(dict, bytes.data(), static_cast<int>(bytes.size()), hyphens.data(), nullptr, &rep, &pos,
                            &cut) != 0) {
    return out;
  }
  const int units = static_cast<int>(lower.size());
  // libhyphen's minimums apply, but never fewer than two units at either end. With 7 units and a
  // right minimum of 3, offset 5 leaves 2 units and is dropped.
  const int leftMin = std::max(2, static_cast<int>(dict->lhmin));
  const int rightMin = std::max(2, static_cast<int>(dict->rhmin));
  // The last byte is skipped, since a break after it would fall at the end of the word.
  for (std::size_t b = 0; b + 1 < bytes.size(); ++b) {
    if ((hyphens[b] & 1) == 0) continue;
    if (rep && rep[b]) continue;  // a spelling change at the break (old German "ck") is not a plain hyphen
    const int at = unitAfterByte[b];
    // Only at a code point boundary, and far enough from either end.
    if (b + 1 < unitAfterByte.size() && unitAfterByte[b + 1] == at) continue;
    if (at < leftMin || units - at < rightMin) continue;
    if (out.empty() || out.back() != at) out.push_back(at);
  }
  if (rep) {
    for (std::size_t b = 0; b < bytes.size(); ++b) free(rep[b]);
    free(rep);
  }
  free(pos);
  free(cut);
  return out;
}

namespace {

// Combining marks count as letters, so a decomposed accent stays inside its word.
bool isWordLetter(UChar32 c) { return u_isalpha(c) || u_getCombiningClass(c) != 0; }
bool isApostrophe(UChar32 c) { return c == u'\'' || c == 0x2019; }

UChar32 codePointAt(std::u16string_view text, std::size_t i) {
  UChar32 c = 0;
  U16_GET(text.data(), 0, i, text.size(), c);
  return c;
}

UChar32 codePointBefore(std::u16string_view text, std::size_t i) {
  if (i == 0) return 0;
  UChar32 c = 0;
  U16_PREV(text.data(), 0, i, c);
  return c;
}

// The start of the letter run holding text[i] (i itself when text[i] is not a letter).
std::size_t runStart(std::u16string_view text, std::size_t i) {
  while (i > 0) {
    std::size_t prev = i;
    UChar32 c = 0;
    U16_PREV(text.data(), 0, prev, c);
    if (!isWordLetter(c)) break;
    i = prev;
  }
  return i;
}

}  // namespace

void appendHyphenationPoints(std::u16string_view text, std::size_t from, std::size_t to, Hyphenator& hyphenator,
                             std::vector<int>& out) {
  to = std::min(to, text.size());
  // When from falls inside a word, scanning starts at that word's beginning so the word is
  // hyphenated whole; a word may also run past to.
  std::size_t i = from < text.size() && isWordLetter(codePointAt(text, from)) ? runStart(text, from) : from;
  while (i < to) {
    UChar32 c = codePointAt(text, i);
    if (!isWordLetter(c)) {
      U16_FWD_1(text.data(), i, text.size());
      continue;
    }
    const std::size_t start = i;
    std::size_t end = i;
    while (end < text.size()) {
      std::size_t next = end;
      UChar32 d = 0;
      U16_NEXT(text.data(), next, text.size(), d);
      if (!isWordLetter(d)) break;
      end = next;
    }
    i = end;
    const UChar32 before = codePointBefore(text, start);
    const UChar32 after = end < text.size() ? codePointAt(text, end) : 0;
    // A run bordered by an apostrophe with a letter beyond it, as in "don't", is part of a
    // contraction and is skipped, as is any run touching a digit.
    const bool joinedBefore = isApostrophe(before) && start >= 2 && isWordLetter(codePointBefore(text, start - 1));
    std::size_t afterNext = end;
    if (end < text.size()) U16_FWD_1(text.data(), afterNext, text.size());
    const bool joinedAfter = isApostrophe(after) && afterNext < text.size() && isWordLetter(codePointAt(text, afterNext));
    if (joinedBefore || joinedAfter || u_isdigit(before) || u_isdigit(after)) continue;
    // Points are word offsets shifted by start, so they index into text.
    for (int p : hyphenator.points(text.substr(start, end - start))) out.push_back(static_cast<int>(start) + p);
  }
}

std::vector<int> hyphenationPoints(std::u16string_view text, Hyphenator& hyphenator) {
  std::vector<int> out;
  appendHyphenationPoints(text, 0, text.size(), hyphenator, out);
  return out;
}

}  // namespace orlavin::measure
