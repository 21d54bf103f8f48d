#pragma once
// Share cards: a note typeset as a picture of paper — the passage, the reader's reflection and
// the book it comes from — drawn here with Cairo and Pango into a PNG file.
//
// The card is drawn natively rather than by the web view so that the same note gives the
// same pixels on every machine and the drawing can be checked without a window. Its fonts are
// files we name (ShareCardFonts), never the fonts the user has installed.
//
// The interface's preview shows the texts of ShareCardTexts with the same layout rules, so
// that what the dialog shows and what the file holds say the same thing.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/notes_api.h"
#include "core/base/result.h"

namespace orlavin::share {

// The card is laid out 900 px wide and drawn at twice that: a 1 800 px wide image.
inline constexpr int kCardWidth = 900;
inline constexpr int kCardScale = 2;
// The longest book title, author and reflection title the card writes, in characters.
inline constexpr std::size_t kCardNameMaxChars = 60;
// The cover sits in a column this wide, at most this high.
inline constexpr double kCoverColumnWidth = 200;
inline constexpr double kCoverMaxHeight = 296;

enum class CardVariant {
  Cover,  // the cover beside the title (the title alone when the book has no cover)
  Text,   // the title centred, no picture
};

// What the card writes, decided once for the preview and the image.
struct ShareCardTexts {
  std::string issueLine;        // "№", a thin space, the page in Roman numerals, " · ", "YYYY.MM.DD"
  std::string quote;            // the passage cut to 240 characters, in curly double quotes
  std::string reflectionTitle;  // the note's title, "" when blank; at most 60 characters
  std::string reflectionText;   // the note's text, at most 2 000 characters; may be ""
  std::string folio;            // "Folio «page» · «date»"
  std::string bookTitle;        // at most 60 characters
  std::string author;           // at most 60 characters; may be ""
  bool operator==(const ShareCardTexts&) const = default;
};

// The card's texts for `note` of the book titled `bookTitle` by `author`, with dates in
// `timeZone` (the device's when empty). The page is clamped to 1…3999 in both the numeral
// and the folio, so that a note stored with page 0 still names a page.
ShareCardTexts buildShareCardTexts(const api::Note& note, std::string_view bookTitle, std::string_view author,
                                   std::string_view timeZone = {});

// `text` trimmed, then cut to `maxChars` characters (code points) and trimmed again at the cut.
std::string clipText(std::string_view text, std::size_t maxChars);

// The labels in the interface's language.
struct CardLabels {
  std::string fromBook;     // above the title beside a cover
  std::string aReflection;  // above the reflection
};

// The box a cover of `width` × `height` pixels fills: the whole picture, as large as fits a
// column 200 px wide and 296 px high; nothing for an empty picture.
struct CoverBox {
  double width = 0;
  double height = 0;
};
std::optional<CoverBox> fitCover(int width, int height);

// One soft shade of the paper: a radial gradient centred at (cx, cy) of a w × h card, an
// ellipse reaching its farthest corner (the radii of the farthest sides times √2).
struct ShadeRadii {
  double rx = 0;
  double ry = 0;
};
ShadeRadii shadeRadii(double w, double h, double cx, double cy);

// The fonts the cards are set in, loaded from the files given and nothing else. Fails with a
// message naming the file when one is missing or unreadable, or when a family the card needs
// is not among them. Use on one thread at a time.
class CardFonts {
 public:
  static Result<std::unique_ptr<CardFonts>> load(std::span<const std::filesystem::path> files);
  ~CardFonts();
  CardFonts(const CardFonts&) = delete;
  CardFonts& operator=(const CardFonts&) = delete;

  struct Handles;
  Handles& handles() { return *handles_; }

 private:
  explicit CardFonts(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// How many characters of `text`, set in `families`, no card font can draw (shown as boxes).
int missingGlyphs(CardFonts& fonts, std::string_view text, std::string_view families);

// The display serif (EB Garamond: regular, italic, bold) and the CJK serif (Noto Serif CJK,
// regular and bold) where Debian installs them.
std::vector<std::filesystem::path> defaultCardFontFiles();

// The families the card asks for, in order of preference.
inline constexpr std::string_view kDisplayFamilies = "EB Garamond, Noto Serif CJK SC";
inline constexpr std::string_view kBodyFamilies = "Noto Serif CJK SC, EB Garamond";

// A decoded cover: premultiplied ARGB32 rows, as Cairo draws them.
struct CoverPixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<unsigned char> data;
};
// Decodes an encoded picture (PNG, JPEG, WebP or whatever the image loaders on this machine
// read). Fails on anything that is not a picture, on an empty one or one over 8 000 pixels a
// side.
Result<CoverPixels> decodeCover(std::string_view bytes);

struct CardRequest {
  ShareCardTexts texts;  // bookTitle and author as the dialog edited them
  CardLabels labels;
  CardVariant variant = CardVariant::Cover;
  std::optional<CoverPixels> cover;  // the cover variant without one is drawn as the text one
};

// The card as a PNG file 1 800 px wide, as high as its content. Fails when Cairo cannot make
// the picture.
Result<std::string> renderCardPng(CardFonts& fonts, const CardRequest& request);

}  // namespace orlavin::share
