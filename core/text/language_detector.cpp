/*
 * Detects a book's language from its text. detectIso639_3 cuts Gutenberg start and end
 * boilerplate, samples two excerpts of the body, asks CLD2 for a language and maps its code to ISO
 * 639-3, then uses the Han and kana counts to switch between Chinese and Japanese. detectLanguage
 * finally narrows that to one of the two-letter book codes, falling back to "en" for anything
 * undetected or unsupported.
 */
#include "core/text/language_detector.h"

// CLD2's public header uses FILE without including <cstdio>.
#include <cstdio>

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>
#include <unicode/locid.h>
#include <unicode/utf16.h>

#include <cmath>
#include <map>

#include "core/text/text_chars.h"

namespace orlavin::text {

namespace {

char16_t asciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Position just after "***", optional white space and the marker (any case), or npos.
std::size_t findGutenbergMarker(std::u16string_view text, std::u16string_view marker, std::size_t from) {
  // Tries each "***" in turn; the marker is compared after upper-casing ASCII, so it must be
  // passed in upper case, and the index returned is that of the asterisks.
  for (std::size_t p = text.find(u"***", from); p != std::u16string_view::npos; p = text.find(u"***", p + 1)) {
    std::size_t i = p + 3;
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    // A candidate too close to the end to hold the marker is skipped.
    if (i + marker.size() > text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < marker.size() && same; ++k) same = asciiUpper(text[i + k]) == marker[k];
    if (same) return p;
  }
  return std::u16string_view::npos;
}

std::u16string_view detectionBody(std::u16string_view text) {
  std::size_t start = 0;
  std::size_t marker = findGutenbergMarker(text, u"START OF", 0);
  // The start marker counts only within kGutenbergStartSearchLimit, and the body begins on the
  // line after it; if no newline follows the marker, start stays 0.
  if (marker != std::u16string_view::npos && marker < kGutenbergStartSearchLimit) {
    std::size_t lineEnd = text.find(u'\n', marker);
    if (lineEnd != std::u16string_view::npos) start = lineEnd + 1;
  }
  // The end search begins at the body start, so an END marker before it is ignored.
  std::size_t end = findGutenbergMarker(text, u"END OF", start);
  if (end == std::u16string_view::npos) end = text.size();
  return text.substr(start, end - start);
}

// CLD2 answers with ISO 639-1-style codes; heading patterns are keyed by the individual
// ISO 639-3 languages that a trigram identifier reports.
const std::map<std::string, std::string, std::less<>>& cld2ToIso639_3() {
  static const std::map<std::string, std::string, std::less<>> map = {
      {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"es", "spa"}, {"it", "ita"}, {"pt", "por"}, {"nl", "nld"},
      {"ru", "rus"}, {"ja", "jpn"}, {"ko", "kor"}, {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"sv", "swe"}, {"ro", "ron"},
      {"uk", "ukr"}, {"pl", "pol"}, {"cs", "ces"}, {"bg", "bul"}, {"sr", "srp"}, {"hr", "hrv"}, {"bs", "bos"},
      {"be", "bel"}, {"tr", "tur"}, {"kk", "kaz"}, {"uz", "uzn"}, {"az", "azj"}, {"hi", "hin"}, {"bn", "ben"},
      {"mr", "mar"}, {"ur", "urd"}, {"ne", "npi"}, {"pa", "pan"}, {"gu", "guj"}, {"ta", "tam"}, {"te", "tel"},
      {"kn", "kan"}, {"ml", "mal"}, {"si", "sin"}, {"bh", "bho"}, {"th", "tha"}, {"vi", "vie"}, {"id", "ind"},
      {"ms", "zlm"}, {"tl", "tgl"}, {"ceb", "ceb"}, {"my", "mya"}, {"jw", "jav"}, {"su", "sun"}, {"ar", "arb"},
      {"fa", "pes"}, {"ps", "pbu"}, {"am", "amh"}, {"sw", "swh"}, {"ha", "hau"}, {"yo", "yor"}, {"ig", "ibo"},
      {"so", "som"}, {"zu", "zul"}, {"rw", "kin"}, {"ln", "lin"}, {"ny", "nya"}, {"rn", "run"}, {"mg", "plt"},
      {"el", "ell"}, {"hu", "hun"}, {"fi", "fin"}, {"et", "est"}, {"da", "dan"}, {"no", "nob"}, {"nn", "nno"},
      {"af", "afr"}, {"lt", "lit"}, {"lv", "lav"}, {"is", "isl"}, {"ca", "cat"}, {"gl", "glg"}, {"eu", "eus"},
      {"cy", "cym"}, {"ga", "gle"}, {"sq", "sqi"}, {"sl", "slv"}, {"mk", "mkd"}, {"sk", "slk"}, {"he", "heb"},
      {"iw", "heb"}, {"yi", "ydd"}, {"mn", "khk"}, {"ku", "kmr"}, {"ckb", "ckb"}, {"lg", "lug"},
      {"xh", "xho"}, {"st", "sot"}, {"tn", "tsn"}, {"sn", "sna"}, {"om", "gaz"}, {"ti", "tir"}, {"la", "lat"}};
  return map;
}

std::string toIso639_3(std::string_view cld2Code) {
  // CLD2's unknown codes and an empty code all mean no language.
  if (cld2Code.empty() || cld2Code == "un" || cld2Code == "xx") return "und";
  const auto& map = cld2ToIso639_3();
  if (auto it = map.find(cld2Code); it != map.end()) return it->second;
  // For a code missing from the map, any suffix after "-" is dropped; a three-letter base is
  // returned as is, and a two-letter one goes through ICU's ISO 3 lookup.
  std::string base(cld2Code.substr(0, cld2Code.find('-')));
  if (base.size() == 3) return base;
  if (base.size() == 2) {
    const char* iso3 = icu::Locale(base.c_str()).getISO3Language();
    if (iso3 != nullptr && iso3[0] != '\0') return iso3;
  }
  return "und";
}

}  // namespace

std::u16string detectionSample(std::u16string_view text) {
  std::u16string_view body = detectionBody(text);
  // The sample is the first kDetectSampleChars of the body, a space, and as many again from 30%
  // in: with a 1000-character body and a limit of 200, that is 0–199 and 300–499.
  std::u16string sample(body.substr(0, kDetectSampleChars));
  sample += u' ';
  auto from = static_cast<std::size_t>(std::floor(0.3 * static_cast<double>(body.size())));
  sample.append(body.substr(from, kDetectSampleChars));
  return sample;
}

std::string identifyIso639_3(std::u16string_view sample) {
  if (sample.size() < kDetectMinChars) return "und";
  const std::string utf8 = toUtf8(sample);
  CLD2::Language top3[3];
  int percent3[3];
  int letterBytes = 0;
  bool reliable = false;
  // The UTF-8 comes from ICU's conversion, so it is valid as CLD2 requires.
  CLD2::Language language = CLD2::DetectLanguageSummary(utf8.data(), static_cast<int>(utf8.size()), true, top3, percent3,
                                                        &letterBytes, &reliable);
  // CLD2 falls back to English for text without letters; such text has no language.
  if (language == CLD2::UNKNOWN_LANGUAGE || letterBytes < static_cast<int>(kDetectMinChars)) return "und";
  return toIso639_3(CLD2::LanguageCode(language));
}

std::string refineChineseJapanese(std::string code, std::u16string_view sample) {
  if (code != "jpn" && code != "cmn") return code;
  long han = 0;
  long kana = 0;
  for (std::size_t i = 0; i < sample.size();) {
    UChar32 c;
    U16_NEXT(sample.data(), i, sample.size(), c);
    // The first range is the CJK Unified Ideographs block; the second spans hiragana and katakana.
    if (c >= 0x4E00 && c <= 0x9FFF) ++han;
    else if (c >= 0x3040 && c <= 0x30FF) ++kana;
  }
  // With fewer than 50 Han characters the ratio is not trusted.
  if (han < 50) return code;
  double ratio = static_cast<double>(kana) / static_cast<double>(han);
  // For example, 1000 Han and 5 kana give 0.005, so "jpn" becomes "cmn"; ratios between 0.01 and
  // 0.05 leave the code as it is.
  if (code == "jpn" && ratio < 0.01) return "cmn";
  if (code == "cmn" && ratio > 0.05) return "jpn";
  return code;
}

std::optional<std::string> detectIso639_3(std::u16string_view text) {
  if (text.size() < kDetectMinChars) return std::nullopt;
  const std::u16string sample = detectionSample(text);
  std::string code = refineChineseJapanese(identifyIso639_3(sample), sample);
  if (code == "und") return std::nullopt;
  return code;
}

std::string_view bookLanguageForIso639_3(std::optional<std::string_view> code) {
  static const std::map<std::string_view, std::string_view> map = {
      {"deu", "de"}, {"eng", "en"}, {"fra", "fr"}, {"spa", "es"}, {"ita", "it"}, {"por", "pt"}, {"nld", "nl"},
      {"rus", "ru"}, {"jpn", "ja"}, {"kor", "ko"}, {"cmn", "zh"}, {"zho", "zh"}};
  // No detected language defaults to English, as does any code outside the map.
  if (!code) return "en";
  auto it = map.find(*code);
  return it == map.end() ? std::string_view("en") : it->second;
}

std::string detectLanguage(std::u16string_view text) {
  auto code = detectIso639_3(text);
  return std::string(bookLanguageForIso639_3(code ? std::optional<std::string_view>(*code) : std::nullopt));
}

}  // namespace orlavin::text
