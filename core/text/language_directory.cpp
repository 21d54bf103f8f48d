/*
 * Holds the fixed list of languages offered for per-language fonts and answers look-ups in it. The
 * list is built once, on first use, inside table(). The ten pinned entries come first and are
 * written out in full; all of them except English carry their own preview sentence. They are
 * followed by entries given only an id, a name and one font subset, and these all get the fallback
 * preview. ALL_LANGS exposes the whole vector as a span and findLanguage scans it, so both see the
 * same order for the life of the program.
 */
#include "core/text/language_directory.h"

namespace orlavin::text {

namespace {

// A function-local static, so the vector is built on the first call. C++ runs that initialisation
// once even with concurrent callers, and every later call returns the same object.
const std::vector<LanguageDirectoryItem>& table() {
  static const std::vector<LanguageDirectoryItem> items = [] {
    // Order matters: the first kPinnedCount elements of the final vector are the pinned ones, so
    // adding an entry above "nl" changes which language drops out of the pinned group.
    std::vector<LanguageDirectoryItem> v = {
        // Pinned.
        {"en", "English", {"latin"}, kFallbackPreviewText},
        {"zh", "简体中文", {"chinese-simplified", "chinese-traditional"},
         "那是最好的时代，也是最坏的时代——一段足够长的文字，才能让你看出在这个字号、这种颜色、这样的行距下，文字是怎么呼吸的。"},
        {"zh-HK", "繁體中文", {"chinese-simplified", "chinese-traditional"},
         "那是最好的時代，也是最壞的時代——一段足夠長的文字，才能讓你看出在這個字號、這種顏色、這樣的行距下，文字是怎麼呼吸的。"},
        {"ja", "日本語", {"japanese"},
         "いろはにほへと ちりぬるを わかよたれそ つねならむ — このサイズ、この色、この行間で文字がどう呼吸するか、長めの本文ほど正直に見えます。"},
        {"ko", "한국어", {"korean"},
         "다람쥐 헌 쳇바퀴에 타고파 — 이 크기, 이 색, 이 행간에서 글자가 어떻게 호흡하는지 길게 볼수록 정직하게 드러납니다."},
        {"de", "Deutsch", {"latin"},
         "Es war die beste aller Zeiten, es war die schlechteste aller Zeiten — ein Satz, lang genug, um zu zeigen, wie Buchstaben atmen."},
        {"fr", "Français", {"latin"},
         "C'était le meilleur des temps, c'était le pire des temps — une phrase assez longue pour montrer comment les lettres respirent."},
        {"es", "Español", {"latin"},
         "Era el mejor de los tiempos, era el peor de los tiempos — una frase lo bastante larga para ver cómo respiran las letras."},
        {"pt", "Português", {"latin"},
         "Era o melhor dos tempos, era o pior dos tempos — uma frase longa o suficiente para mostrar como as letras respiram."},
        {"nl", "Nederlands", {"latin"},
         "Het was de beste van alle tijden, het was de slechtste van alle tijden — een zin lang genoeg om te zien hoe letters ademen."},
    };
    // Compact row for the long tail: one subset only, widened to a one-element subset vector when
    // appended.
    struct Plain {
      std::string_view id, name, subset;
    };
    // Every string_view here and in the pinned list points at a string literal with static
    // storage, so the entries stay valid after the lambda returns. Rows are appended in this
    // order, e.g. "ig" becomes index 10 and "my" the last of 78.
    static constexpr Plain others[] = {
        {"ig", "Asụsụ Igbo", "latin"}, {"id", "Bahasa Indonesia", "latin"}, {"jv", "basa Jawa", "latin"},
        {"su", "Basa Sunda", "latin"}, {"bho", "Bhojpuri", "devanagari"}, {"bs", "bosanski jezik", "latin"},
        {"ceb", "Cebuano", "latin"}, {"ckb", "Central Kurdish", "arabic"}, {"cs", "Čeština", "latin"},
        {"ny", "chiCheŵa", "latin"}, {"qug", "Chimborazo Highland Quichua", "latin"}, {"hnj", "Hmong Njua", "latin"},
        {"hr", "Hrvatski", "latin"}, {"rw", "Ikinyarwanda", "latin"}, {"rn", "Ikirundi", "latin"},
        {"ilo", "Iloko", "latin"}, {"pes", "Iranian Persian", "arabic"}, {"zu", "isiZulu", "latin"},
        {"it", "Italiano", "latin"}, {"koi", "Komi-Permyak", "cyrillic"}, {"ln", "Lingála", "latin"},
        {"mad", "Madurese", "latin"}, {"mag", "Magahi", "devanagari"}, {"hu", "magyar", "latin"},
        {"mai", "Maithili", "devanagari"}, {"zlm", "Malay (individual language)", "latin"},
        {"cmn", "Mandarin Chinese", "chinese-simplified"}, {"npi", "Nepali (individual language)", "devanagari"},
        {"fuv", "Nigerian Fulfulde", "latin"}, {"azj", "North Azerbaijani", "latin"}, {"pbu", "Northern Pashto", "arabic"},
        {"uzn", "Northern Uzbek", "latin"}, {"plt", "Plateau Malagasy", "latin"}, {"pl", "Polski", "latin"},
        {"ro", "Română", "latin"}, {"skr", "Saraiki", "arabic"}, {"so", "Soomaaliga", "latin"},
        {"hms", "Southern Qiandong Miao", "latin"}, {"arb", "Standard Arabic", "arabic"}, {"sv", "Svenska", "latin"},
        {"swh", "Swahili (individual language)", "latin"}, {"vi", "Tiếng Việt", "vietnamese"}, {"tr", "Türkçe", "latin"},
        {"tl", "Wikang Tagalog", "latin"}, {"zyb", "Yongbei Zhuang", "latin"}, {"yo", "Yorùbá", "latin"},
        {"el", "Ελληνικά", "greek"}, {"be", "беларуская мова", "cyrillic"}, {"bg", "български език", "cyrillic"},
        {"kk", "қазақ тілі", "cyrillic"}, {"ru", "Русский", "cyrillic"}, {"sr", "српски језик", "latin"},
        {"uk", "Українська", "cyrillic"}, {"ur", "اردو", "arabic"}, {"ha", "هَوُسَ", "latin"},
        {"am", "አማርኛ", "ethiopic"}, {"mr", "मराठी", "devanagari"}, {"hi", "हिन्दी", "devanagari"},
        {"bn", "বাংলা", "bengali"}, {"pa", "ਪੰਜਾਬੀ", "gurmukhi"}, {"gu", "ગુજરાતી", "gujarati"},
        {"ta", "தமிழ்", "tamil"}, {"te", "తెలుగు", "telugu"}, {"kn", "ಕನ್ನಡ", "kannada"},
        {"ml", "മലയാളം", "malayalam"}, {"si", "සිංහල", "sinhala"}, {"th", "ไทย", "thai"}, {"my", "ဗမာစာ", "myanmar"},
    };
    // Each appended entry shares the fallback preview, since these rows give no sentence of their
    // own.
    for (const Plain& p : others) v.push_back({p.id, p.name, {p.subset}, kFallbackPreviewText});
    return v;
  }();
  return items;
}

}  // namespace

// The span stays valid for the whole program because the static vector is never changed after it
// is built.
std::span<const LanguageDirectoryItem> ALL_LANGS() { return table(); }

// Linear scan in table order; the first matching id wins and is returned as a copy, subsets vector
// included. Any id not in the table, the empty one included, gives nullopt.
std::optional<LanguageDirectoryItem> findLanguage(std::string_view id) {
  for (const auto& item : table())
    if (item.id == id) return item;
  return std::nullopt;
}

}  // namespace orlavin::text
