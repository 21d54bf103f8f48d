// The heading-pattern table: for each language (ISO 639-3) the words that open a chapter-level
// or volume-level heading. Rows hold literal keywords (matched as a whole word at the start of
// a line), pattern fragments (regular expressions anchored at the start of a line) and
// numbered keywords ("Part IV", "Livre premier"). Languages outside the case-insensitive list
// match case-sensitively, so their rows spell out the capitalised forms they need.

#include <array>
#include <string_view>

#include "core/text/heading_patterns.h"

namespace orlavin::text {

namespace {

// Extras default to none and rejectAfter to an empty view, which expandEntry turns into no
// negative lookahead. The keyword and rejectAfter are views of string literals, so they outlive
// compilation. Example: num(u"Book") compiles to the keyword, white space, a Roman or Arabic
// numeral, then white space, one of . , ; : ) - or the end of the line.
PatternEntry num(const char16_t* keyword, std::vector<std::u16string_view> extras = {}, const char16_t* rejectAfter = u"") {
  return PatternEntry(NumberedKeyword{keyword, std::move(extras), rejectAfter});
}

// Extra alternatives for the fra Livre entry in both tables; they are spliced in unescaped ahead
// of the numerals, and because fra is on the case-insensitive list, capitalised spellings match
// too. Like a numeral, each must be followed by white space, one of the listed punctuation marks
// or the end of the line.
const std::vector<std::u16string_view> kFrenchOrdinals = {u"premier", u"deuxième", u"troisième", u"quatrième", u"cinquième",
                                                          u"sixième", u"septième", u"huitième", u"neuvième", u"dixième"};
// Extra alternatives for the rus Часть entry; rus is not on the case-insensitive list, so both
// these words and the keyword match only as spelled here.
const std::vector<std::u16string_view> kRussianOrdinals = {u"первая", u"вторая", u"третья", u"четвёртая", u"пятая", u"шестая"};
// A raw pattern for rejectAfter: optional white space, an opening parenthesis, four digits. On
// Tome: "Tome 12" matches, but "Tome 12 (1850)" fails, because the lookahead sees " (1850" after
// "12", and backtracking to "1" leaves the digit 2 where the final lookahead needs white space,
// punctuation or the end.
constexpr const char16_t* kTomeRejectsYear = uR"([\s]*\(\d{4})";

}  // namespace

// Literal entries compile to Keyword patterns and stay out of getAllChapterPatterns, while num
// entries and fragments are structural and go into it; identical sources with the same case rule
// appear there once, so num(u"Del") from swe, dan and nob gives one pattern, but num(u"Parte")
// from spa (case-sensitive) and por (caseless) gives two. The Part\s+the\b fragment covers a Part
// line whose next word is "the", which the numbered form rejects.
const std::vector<LanguageRow>& chapterKeywordRows() {
  // The rows are built once, on the first call, as a function-local static. Codes off the
  // case-insensitive list, such as spa, nld, rus, ukr, bul and ell, match case-sensitively, so
  // their rows list capitalised and upper-case forms separately. A literal with an inner space,
  // such as "Cuvânt înainte", stays one keyword matched as a whole phrase. The empty rows give
  // empty pattern lists, as a code without a row does.
  static const std::vector<LanguageRow> rows = {
      // The eleven book languages.
      {"eng", {u"Chapter", num(u"Part"), uR"(Part\s+the\b)", num(u"Volume"), num(u"Book"), uR"(Book\s+the\b)", num(u"Act"),
               num(u"Scene"), num(u"Stave"), u"Prologue", u"Epilogue"}},
      {"deu", {u"Kapitel", uR"(\w+s?tes?\s+Kapitel)", num(u"Teil"), num(u"Band"), num(u"Buch"), num(u"Akt"), u"Prolog",
               u"Epilog", u"Vorwort", u"Nachwort"}},
      {"fra", {num(u"Chapitre"), num(u"Partie"), num(u"Tome", {}, kTomeRejectsYear), num(u"Livre", kFrenchOrdinals),
               num(u"Acte"), u"Épilogue"}},
      {"spa", {num(u"Capítulo", {uR"([Pp]rimero)"}), num(u"Capitulo", {uR"([Pp]rimero)"}), num(u"CAPÍTULO"),
               num(u"CAPITULO"), num(u"Parte"), num(u"Tomo"), num(u"Libro"), uR"(PRIMERA\s+PARTE$)",
               uR"(SEGUNDA\s+PARTE$)", uR"(TERCERA\s+PARTE$)", uR"(CUARTA\s+PARTE$)", num(u"Acto"), u"PRÓLOGO",
               u"PROLOGO", u"Epílogo", u"Epilogo"}},
      {"ita", {num(u"Capitolo", {uR"([Pp]rimo)"}), num(u"CAPITOLO", {u"PRIMO"}), num(u"Atto"), u"INTRODUZIONE",
               uR"((?:Inferno|Purgatorio|Paradiso)\s*[•·]\s*Canto\s+[IVXLCDM]+\b)"}},
      {"por", {num(u"Capítulo"), num(u"Capitulo"), num(u"Parte"), num(u"Volume"), num(u"Livro"), u"Prólogo", u"Prologo",
               u"Epílogo", u"Epilogo", u"Prefácio", u"Prefacio", u"Posfácio", u"Posfacio", u"Apêndice", u"Apendice"}},
      {"nld", {uR"([Hh]oofdstuk\b)", uR"([A-Z]+\w*\s+HOOFDSTUK)", num(u"Deel"), num(u"Boek"), u"Proloog", u"Epiloog"}},
      {"rus", {num(u"Глава"), num(u"Часть", kRussianOrdinals), num(u"Том"), num(u"Книга"), num(u"Действие"), u"Пролог",
               u"Эпилог", u"Предисловие", u"Послесловие", u"Вступление", u"Приложение"}},
      {"cmn", {uR"(第{CN_NUM}[章回节篇卷部集册编则折话幕](?=[\s\u3000：:　\-]|$))", u"序章", u"序言", u"序", u"前言", u"引言",
               u"引子", u"楔子", u"开篇", u"后记", u"後记", u"跋", u"尾声", u"终章", u"終章", u"结语", u"附录", u"附记",
               u"番外", u"番外篇", u"外传", u"外傳", u"特别篇"}},
      {"jpn", {uR"(第{JP_NUM}[章話節巻部編幕場](?=[\s\u3000：:　\-]|$))", u"序章", u"終章", u"プロローグ", u"エピローグ",
               u"あとがき", u"後書き", u"前書き", u"まえがき", u"はじめに", u"解説", u"付録", u"幕間", u"間章", u"断章",
               u"閑話", u"外伝", u"番外編", u"特別編", u"前編", u"後編"}},
      {"kor", {uR"(제{KR_NUM}[장화회편부권막절](?=[\s]|$))", uR"(\d{1,4}[장화회편])", u"프롤로그", u"에필로그", u"서장",
               u"종장", u"서문", u"머리말", u"맺음말", u"후기", u"부록", u"외전", u"번외", u"번외편", u"특별편"}},

      // Rows with their own pattern shapes.
      {"swe", {u"Kapitel", uR"(\w+\s+KAPITLET)", num(u"Del"), num(u"Bok"), u"Prolog", u"Epilog", u"Förord", u"Efterord"}},
      {"pol", {u"Rozdział", num(u"Część"), num(u"Tom"), num(u"Księga"),
               uR"(KSIĘGA\s+(?:PIERWSZA|PIÉRWSZA|DRUGA|TRZECIA|CZWARTA|PIĄTA|SZÓSTA|SIÓDMA|ÓSMA|DZIEWIĄTA|DZIESIĄTA|JEDENASTA|DWUNASTA|[IVXLCDM]+|\d+)\b)",
               u"Prolog", u"Epilog"}},
      {"fin", {num(u"Luku"), uR"(\w+\s+runo\b)", num(u"Osa"), u"Prologi", u"Epilogi", u"Esipuhe", u"Johdanto"}},

      // The other languages: their own words for the divisions of a book and for its front
      // and back matter.
      {"ron", {u"Capitolul", num(u"Partea"), num(u"Volumul"), u"Cartea", u"Actul", u"Scena", u"Prolog", u"Epilog",
               u"Prefață", u"Prefața", u"Cuvânt înainte", u"Postfață", u"Introducere", u"Anexa", u"Anexă"}},
      {"ukr", {u"Розділ", u"РОЗДІЛ", u"Глава", u"Частина", u"ЧАСТИНА", u"Том", u"Книга", u"Дія", u"Пролог", u"Епілог",
               u"Передмова", u"Післямова", u"Вступ", u"Додаток"}},
      {"ces", {u"Kapitola", u"Část", u"Díl", u"Svazek", u"Kniha", u"Jednání", u"Scéna", u"Prolog", u"Epilog",
               u"Předmluva", u"Doslov", u"Úvod", u"Příloha", u"Dodatek"}},
      {"bul", {u"Глава", u"ГЛАВА", u"Част", u"ЧАСТ", u"Том", u"Книга", u"Действие", u"Пролог", u"Епилог", u"Предговор",
               u"Послеслов", u"Увод", u"Приложение"}},
      {"srp", {u"Глава", u"Поглавље", u"Део", u"Том", u"Књига", u"Чин", u"Пролог", u"Епилог", u"Предговор", u"Поговор",
               u"Увод", u"Додатак", u"Poglavlje", u"Glava", u"Deo", u"Knjiga", u"Predgovor", u"Pogovor"}},
      {"hrv", {u"Poglavlje", u"Glava", u"Dio", u"Svezak", u"Knjiga", u"Čin", u"Prizor", u"Prolog", u"Epilog",
               u"Predgovor", u"Pogovor", u"Uvod", u"Dodatak"}},
      {"bos", {u"Poglavlje", u"Glava", u"Dio", u"Dijel", u"Tom", u"Knjiga", u"Čin", u"Prolog", u"Epilog", u"Predgovor",
               u"Pogovor", u"Uvod", u"Dodatak"}},
      {"bel", {u"Раздзел", u"РАЗДЗЕЛ", u"Глава", u"Частка", u"Том", u"Кніга", u"Дзея", u"Пралог", u"Эпілог", u"Прадмова",
               u"Пасляслоўе", u"Уступ", u"Дадатак"}},
      {"tur", {u"Bölüm", u"Kısım", u"Cilt", u"Kitap", u"Perde", u"Sahne", u"Önsöz", u"Sonsöz", u"Giriş", u"Ek", u"Prolog",
               u"Epilog"}},
      {"kaz", {u"Тарау", u"ТАРАУ", u"Бөлім", u"БӨЛІМ", u"Том", u"Кітап", u"Пролог", u"Эпилог", u"Алғысөз", u"Кіріспе",
               u"Соңғы сөз", u"Қосымша"}},
      {"uzn", {u"Bob", u"Qism", u"Jild", u"Kitob", u"Muqaddima", u"Soʻzboshi", u"So'zboshi", u"Xotima", u"Kirish",
               u"Ilova", u"Prolog", u"Epilog", u"Боб", u"Қисм"}},
      {"azj", {u"Fəsil", u"Hissə", u"Cild", u"Kitab", u"Bölüm", u"Müqəddimə", u"Ön söz", u"Son söz", u"Giriş", u"Əlavə",
               u"Proloq", u"Epiloq"}},
      {"hin", {u"अध्याय", u"भाग", u"खंड", u"खण्ड", u"पुस्तक", u"अंक", u"दृश्य", u"प्रस्तावना", u"भूमिका", u"उपसंहार",
               u"परिशिष्ट", u"प्राक्कथन", u"आमुख"}},
      {"ben", {u"অধ্যায়", u"পরিচ্ছেদ", u"পর্ব", u"খণ্ড", u"ভাগ", u"অঙ্ক", u"দৃশ্য", u"ভূমিকা", u"উপক্রমণিকা", u"উপসংহার",
               u"পরিশিষ্ট", u"মুখবন্ধ"}},
      {"mar", {u"प्रकरण", u"अध्याय", u"भाग", u"खंड", u"अंक", u"प्रवेश", u"प्रस्तावना", u"उपसंहार", u"परिशिष्ट", u"मनोगत"}},
      {"urd", {u"باب", u"حصہ", u"جلد", u"کتاب", u"فصل", u"دیباچہ", u"پیش لفظ", u"مقدمہ", u"اختتامیہ", u"ضمیمہ"}},
      {"npi", {u"अध्याय", u"परिच्छेद", u"भाग", u"खण्ड", u"पुस्तक", u"भूमिका", u"प्रस्तावना", u"उपसंहार", u"परिशिष्ट"}},
      {"pan", {u"ਅਧਿਆਇ", u"ਕਾਂਡ", u"ਭਾਗ", u"ਹਿੱਸਾ", u"ਜਿਲਦ", u"ਪੁਸਤਕ", u"ਭੂਮਿਕਾ", u"ਮੁੱਖਬੰਧ", u"ਉਪਸੰਹਾਰ", u"ਅੰਤਿਕਾ"}},
      {"guj", {u"પ્રકરણ", u"અધ્યાય", u"ભાગ", u"ખંડ", u"પુસ્તક", u"અંક", u"પ્રસ્તાવના", u"ભૂમિકા", u"ઉપસંહાર", u"પરિશિષ્ટ"}},
      {"tam", {u"அத்தியாயம்", u"அதிகாரம்", u"பாகம்", u"பகுதி", u"தொகுதி", u"நூல்", u"முன்னுரை", u"பின்னுரை", u"முகவுரை",
               u"இணைப்பு"}},
      {"tel", {u"అధ్యాయం", u"భాగం", u"సంపుటి", u"పుస్తకం", u"ముందుమాట", u"ఉపోద్ఘాతం", u"పీఠిక", u"ముగింపు", u"అనుబంధం"}},
      {"kan", {u"ಅಧ್ಯಾಯ", u"ಭಾಗ", u"ಸಂಪುಟ", u"ಪುಸ್ತಕ", u"ಮುನ್ನುಡಿ", u"ಪೀಠಿಕೆ", u"ಹಿನ್ನುಡಿ", u"ಉಪಸಂಹಾರ", u"ಅನುಬಂಧ"}},
      {"mal", {u"അദ്ധ്യായം", u"അധ്യായം", u"ഭാഗം", u"വാല്യം", u"പുസ്തകം", u"ആമുഖം", u"മുഖവുര", u"അവതാരിക", u"ഉപസംഹാരം",
               u"അനുബന്ധം"}},
      {"sin", {u"පරිච්ඡේදය", u"කොටස", u"වෙළුම", u"පොත", u"පෙරවදන", u"හැඳින්වීම", u"අවසන් වදන", u"උපග්‍රන්ථය"}},
      {"bho", {u"अध्याय", u"भाग", u"खंड", u"भूमिका", u"प्रस्तावना", u"उपसंहार", u"परिशिष्ट"}},
      {"mai", {u"अध्याय", u"भाग", u"खण्ड", u"भूमिका", u"प्रस्तावना", u"उपसंहार", u"परिशिष्ट"}},
      {"mag", {u"अध्याय", u"भाग", u"खंड", u"भूमिका", u"प्रस्तावना", u"उपसंहार"}},
      {"skr", {u"باب", u"حصہ", u"جلد", u"کتاب", u"دیباچہ", u"مقدمہ", u"ضمیمہ"}},
      {"tha", {u"บทที่", u"บท", u"ภาค", u"ตอนที่", u"ตอน", u"เล่ม", u"องก์", u"ฉาก", u"บทนำ", u"คำนำ", u"อารัมภบท", u"ปัจฉิมบท",
               u"บทส่งท้าย", u"ภาคผนวก"}},
      {"vie", {u"Chương", u"Hồi", u"Phần", u"Tập", u"Quyển", u"Cuốn", u"Màn", u"Cảnh", u"Lời mở đầu", u"Lời nói đầu",
               u"Lời tựa", u"Lời kết", u"Phần kết", u"Vĩ thanh", u"Mở đầu", u"Phụ lục"}},
      {"ind", {u"Bab", u"Bagian", u"Jilid", u"Buku", u"Babak", u"Adegan", u"Prolog", u"Epilog", u"Prakata",
               u"Kata Pengantar", u"Pendahuluan", u"Penutup", u"Lampiran"}},
      {"zlm", {u"Bab", u"Bahagian", u"Jilid", u"Buku", u"Babak", u"Prolog", u"Epilog", u"Prakata", u"Kata Pengantar",
               u"Pendahuluan", u"Penutup", u"Lampiran"}},
      {"tgl", {u"Kabanata", u"Kapitulo", u"Bahagi", u"Tomo", u"Aklat", u"Yugto", u"Tagpo", u"Prologo", u"Epilogo",
               u"Paunang Salita", u"Panimula", u"Pangwakas", u"Dahong Dagdag"}},
      {"ceb", {u"Kapitulo", u"Bahin", u"Tomo", u"Libro", u"Yugto", u"Prologo", u"Epilogo", u"Pasiuna", u"Pangpasiuna",
               u"Panapos", u"Dugang"}},
      {"ilo", {u"Kapitulo", u"Paset", u"Tomo", u"Libro", u"Prologo", u"Epilogo", u"Pakauna", u"Pangrugian",
               u"Panungpalan", u"Nayon"}},
      {"mya", {u"အခန်း", u"အပိုင်း", u"တွဲ", u"စာအုပ်", u"နိဒါန်း", u"နိဂုံး", u"အမှာစာ", u"နောက်ဆက်တွဲ"}},
      {"jav", {u"Bab", u"Pérangan", u"Perangan", u"Jilid", u"Buku", u"Pambuka", u"Purwaka", u"Panutup", u"Wasana",
               u"Lampiran", u"Prolog", u"Epilog"}},
      {"sun", {u"Bab", u"Bagian", u"Jilid", u"Buku", u"Bubuka", u"Pangjajap", u"Panutup", u"Lampiran", u"Prolog",
               u"Epilog"}},
      {"mad", {u"Bab", u"Bagiyan", u"Jilid", u"Buku", u"Pamokka", u"Panutup", u"Lampiran", u"Prolog", u"Epilog"}},
      {"arb", {u"الفصل", u"الباب", u"الجزء", u"المجلد", u"الكتاب", u"القسم", u"المقدمة", u"مقدمة", u"تمهيد", u"الخاتمة",
               u"خاتمة", u"الملحق", u"ملحق"}},
      {"pes", {u"فصل", u"بخش", u"جلد", u"کتاب", u"دفتر", u"باب", u"مقدمه", u"پیشگفتار", u"پیش‌گفتار", u"دیباچه",
               u"سخن آغازین", u"مؤخره", u"پی‌نوشت", u"پیوست", u"خاتمه"}},
      {"ckb", {u"بەشی", u"بەش", u"بەرگ", u"کتێب", u"پێشەکی", u"دەروازە", u"کۆتایی", u"پاشکۆ"}},
      {"pbu", {u"څپرکی", u"برخه", u"ټوک", u"کتاب", u"سریزه", u"پیلامه", u"پای", u"ضمیمه"}},
      {"amh", {u"ምዕራፍ", u"ክፍል", u"ቅጽ", u"መጽሐፍ", u"መቅድም", u"መግቢያ", u"መደምደሚያ", u"አባሪ"}},
      {"swh", {u"Sura", u"Mlango", u"Sehemu", u"Juzuu", u"Kitabu", u"Onyesho", u"Utangulizi", u"Dibaji",
               u"Neno la Mwisho", u"Hitimisho", u"Tamati", u"Kiambatisho"}},
      {"hau", {u"Babi", u"Sashe", u"Kashi", u"Littafi", u"Gabatarwa", u"Muƙaddima", u"Kammalawa", u"Ƙari"}},
      {"yor", {u"Orí", u"Ìpín", u"Ipin", u"Apá", u"Ìwé", u"Ìfáárà", u"Àkọsọ", u"Ìparí", u"Àfikún"}},
      {"ibo", {u"Isi", u"Nkeji", u"Akụkụ", u"Mpịakọta", u"Akwụkwọ", u"Okwu Mmalite", u"Mmalite", u"Mmechi", u"Ngwụcha",
               u"Mgbakwunye"}},
      {"som", {u"Cutub", u"Qaybta", u"Qayb", u"Mug", u"Buug", u"Hordhac", u"Arar", u"Gabagabo", u"Lifaaq"}},
      {"zul", {u"Isahluko", u"Ingxenye", u"Umqulu", u"Incwadi", u"Isingeniso", u"Isandulelo", u"Isiphetho",
               u"Isijobelelo"}},
      {"kin", {u"Igice", u"Umutwe", u"Igitabo", u"Umuzingo", u"Intangiriro", u"Iriburiro", u"Umusozo", u"Umugereka"}},
      {"lin", {u"Mokapo", u"Eteni", u"Buku", u"Ebandeli", u"Liloba ya ebandeli", u"Bosukisi", u"Nsuka", u"Bobakisi"}},
      {"nya", {u"Mutu", u"Chigawo", u"Gawo", u"Buku", u"Mawu Oyamba", u"Chiyambi", u"Mapeto", u"Zowonjezera"}},
      {"run", {u"Igice", u"Umutwe", u"Igitabu", u"Intangamarara", u"Insozero", u"Umugereka"}},
      {"fuv", {u"Sura", u"Pecce", u"Deftere", u"Fuɗɗoode", u"Gasol", u"Ɓeydaari"}},
      {"plt", {u"Toko", u"Fizarana", u"Boky", u"Fampidirana", u"Teny fampidirana", u"Sasin-teny", u"Famaranana",
               u"Tovana"}},
      {"ell", {u"Κεφάλαιο", u"ΚΕΦΑΛΑΙΟ", u"Μέρος", u"ΜΕΡΟΣ", u"Τόμος", u"Βιβλίο", u"Πράξη", u"Σκηνή", u"Πρόλογος",
               u"Επίλογος", u"Εισαγωγή", u"Προοίμιο", u"Παράρτημα"}},
      {"hun", {u"Fejezet", u"Rész", u"Kötet", u"Könyv", u"Felvonás", u"Jelenet", u"Előszó", u"Utószó", u"Bevezetés",
               u"Bevezető", u"Függelék", u"Prológus", u"Epilógus"}},
      {"est", {u"Peatükk", u"Osa", u"Köide", u"Raamat", u"Vaatus", u"Stseen", u"Proloog", u"Epiloog", u"Eessõna",
               u"Järelsõna", u"Sissejuhatus", u"Lisa"}},
      {"dan", {u"Kapitel", num(u"Del"), u"Bog", u"Bind", u"Akt", u"Scene", u"Prolog", u"Epilog", u"Forord", u"Efterord",
               u"Indledning", u"Bilag", u"Tillæg"}},
      {"nob", {u"Kapittel", num(u"Del"), u"Bok", u"Bind", u"Akt", u"Scene", u"Prolog", u"Epilog", u"Forord", u"Etterord",
               u"Innledning", u"Vedlegg", u"Tillegg"}},
      {"koi", {u"Юкӧн", u"Глава", u"Жагӧ", u"Том", u"Небӧг", u"Водзкыв", u"Помкыв"}},
      {"hms", {}},
      {"hnj", {}},
      {"qug", {u"Raki", u"Kallari", u"Kallarik", u"Tukuri", u"Tukuchik", u"Yapashka"}},
      {"zyb", {}},
  };
  // Returned by reference; LinePattern copies the expanded source, so the entries' views only need
  // to live until the Registry has compiled them.
  return rows;
}

// Volume-level rows, compiled into getVolumePatterns and, for the structural entries, into
// getAllVolumePatterns. The two tables compile separately, so an entry found in both, such as
// num(u"Part") for eng, becomes two LinePattern objects.
const std::vector<LanguageRow>& volumeKeywordRows() {
  static const std::vector<LanguageRow> rows = {
      {"eng", {num(u"Part"), uR"(Part\s+the\b)", num(u"Volume"), num(u"Book"), uR"(Book\s+the\b)"}},
      {"deu", {num(u"Teil"), num(u"Band"), num(u"Buch")}},
      {"fra", {num(u"Partie"), num(u"Tome", {}, kTomeRejectsYear), num(u"Livre", kFrenchOrdinals)}},
      {"spa", {num(u"Parte"), num(u"Tomo"), num(u"Libro"), uR"(PRIMERA\s+PARTE$)", uR"(SEGUNDA\s+PARTE$)"}},
      {"ita", {uR"(Parte\s+(?:[IVXLCDM]{2,}|I(?=[.,:\-]|$)|\d+)(?=[\s.,;:)\-]|$))", num(u"Volume"), num(u"Libro")}},
      {"por", {num(u"Parte"), num(u"Volume"), num(u"Livro")}},
      {"nld", {num(u"Deel"), num(u"Boek")}},
      {"rus", {num(u"Часть", kRussianOrdinals), num(u"Том"), num(u"Книга")}},
      {"cmn", {u"第{CN_NUM}[卷部集册编]"}},
      {"jpn", {u"第{JP_NUM}[巻部編]"}},
      {"kor", {u"제{KR_NUM}[부권]", uR"(\d{1,4}[부권])"}},
      {"pol", {num(u"Część"), num(u"Tom"), uR"(Księga\s+\w+\.)"}},
      {"tur", {num(u"Kısım"), num(u"Cilt")}},
      {"ron", {num(u"Partea"), num(u"Volumul")}},
      {"ukr", {num(u"Частина"), num(u"Том")}},
      {"ces", {num(u"Část"), num(u"Díl")}},
      {"bul", {num(u"Част"), num(u"Том")}},
      {"srp", {num(u"Део"), num(u"Том")}},
      {"hrv", {num(u"Dio")}},
      {"hun", {num(u"Rész"), num(u"Kötet")}},
      {"swe", {num(u"Del"), num(u"Bok")}},
      {"ell", {u"Μέρος", u"Τόμος", u"Βιβλίο"}},
      {"arb", {u"الجزء", u"المجلد", u"الكتاب"}},
      {"pes", {u"بخش", u"جلد", u"کتاب", u"دفتر"}},
      {"hin", {u"भाग", u"खंड"}},
      {"ben", {u"পর্ব", u"খণ্ড"}},
  };
  // Built once, on the first call; the Registry reads it only while building volume_.
  return rows;
}

// Language-independent patterns, compiled case-sensitively, so both spellings of each word are
// listed.
std::span<const std::u16string_view> universalPatternSources() {
  // The first needs white space and at least one more character after the word, so a bare
  // "Prologue" line does not match; the second needs a capital Roman numeral right after the white
  // space and accepts anything after it, as in "CHAPTER XII. THE END".
  static constexpr std::array<std::u16string_view, 2> patterns = {
      uR"(^(?:Act|ACT|Stave|STAVE|Prologue|PROLOGUE|Epilogue|EPILOGUE)\s+.+)",
      uR"(^(?:CHAPTER|PART|BOOK|VOLUME)\s+[IVXLCDM]+)",
  };
  // The span views a static array, so it stays valid after the call.
  return patterns;
}

// Bare marker texts; the Registry wraps each as ^(?:…)\.?$ and compiles it case-insensitively, so
// a marker must cover the whole line apart from one final period.
std::span<const std::u16string_view> tocMarkerSources() {
  // The Índice entry also takes one following word from its list and then anything, as in "Índice
  // general"; \b keeps "Índice dedicado" from passing through "de", so that line does not match.
  static constexpr std::array<std::u16string_view, 13> markers = {
      uR"(Table\s+of\s+Contents)",
      u"Contents",
      uR"(Table\s+des\s+matières)",
      uR"((?:Índice|Indice)(?:\s+(?:de|dei|delle|das|dos|general)\b.*)?)",
      u"Sumário",
      u"Sommario",
      u"Inhalt",
      u"Inhoud",
      u"Innehåll",
      uR"(Spis\s+tre[sś]ci)",
      u"Tartalom",
      u"Оглавление",
      u"Содержание",
  };
  // The span views a static array, so it stays valid after the call.
  return markers;
}

// Codes whose patterns get PCRE2_CASELESS, found by isCaseInsensitiveLanguage with a linear
// search; a code missing here matches case-sensitively, which is why nld writes [Hh]oofdstuk and
// spa lists CAPÍTULO beside Capítulo. Some codes here have no row in either table, so their flag
// changes nothing.
std::span<const std::string_view> caseInsensitiveLangs() {
  // The declared size matches the number of codes listed, so every slot holds a code.
  static constexpr std::array<std::string_view, 57> langs = {
      "eng", "fra", "deu", "ita", "por", "swe", "ron", "tur", "pol", "ces", "hrv", "bos", "hun", "vie", "ind",
      "zlm", "tgl", "ceb", "ilo", "jav", "sun", "mad", "swh", "hau", "yor", "ibo", "som", "zul", "kin", "lin",
      "nya", "run", "fuv", "plt", "azj", "uzn", "koi", "hms", "hnj", "qug", "zyb", "afr", "fin", "est", "lit",
      "lav", "dan", "nob", "isl", "cat", "glg", "eus", "cym", "gle", "sqi", "slv", "mkd"};
  return langs;
}

}  // namespace orlavin::text
