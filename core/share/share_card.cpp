/*
 * Turns a note into a share card PNG. buildShareCardTexts prepares clipped texts, decodeCover
 * converts cover bytes into premultiplied ARGB32 pixels, and CardFonts::load builds a private
 * fontconfig and Pango font map from listed files. renderCardPng runs CardPainter twice on the
 * same request: first on a 1×1 scratch surface to learn the height, then on a surface of that
 * height after paintPaper lays the background. CardPainter draws top to bottom, and each section
 * takes a y and returns the y below it.
 */
#include "core/share/share_card.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "core/study/note_ops.h"
#include "core/text/text_chars.h"

namespace orlavin::share {

// ---- texts ---------------------------------------------------------------------------------

std::string clipText(std::string_view text, std::size_t maxChars) {
  const std::u16string wide = text::fromUtf8(text);
  const std::u16string_view trimmed = text::trim(wide);
  // cut counts UTF-16 units and chars counts code points, so a surrogate pair counts as one
  // character. E.g. with maxChars 2, text of 'a', one astral character and 'b' stops at cut 3 and
  // keeps the first two.
  std::size_t cut = 0, chars = 0;
  while (cut < trimmed.size() && chars < maxChars) {
    UChar32 c;
    // U16_NEXT advances cut by one or two units, which keeps a surrogate pair together.
    U16_NEXT(trimmed.data(), cut, trimmed.size(), c);
    (void)c;
    ++chars;
  }
  // Trailing space exposed by the cut is trimmed again.
  return text::toUtf8(text::trimEnd(trimmed.substr(0, cut)));
}

ShareCardTexts buildShareCardTexts(const api::Note& note, std::string_view bookTitle, std::string_view author,
                                   std::string_view timeZone) {
  ShareCardTexts out;
  // The page is clamped to 1..3999 before both the numeral and the folio use it; e.g. page 0
  // prints as page 1.
  const int page = std::clamp(note.page, 1, 3999);
  const std::string date = study::shareCardDate(note.createdAt, timeZone);
  out.issueLine = "\u2116\u2009" + study::romanPageNumeral(page);
  // An empty date also drops the separator, so nothing trails the numeral.
  if (!date.empty()) out.issueLine += " \u00b7 " + date;
  out.quote = "\u201c" + text::toUtf8(study::cutShareQuote(text::fromUtf8(note.highlightedText))) + "\u201d";
  out.reflectionTitle = clipText(note.title, kCardNameMaxChars);
  // The text keeps its own line breaks and indents; only its end is bounded.
  const std::u16string body = text::fromUtf8(note.note);
  // A body of only whitespace gives no reflection text. Otherwise it keeps its leading indent,
  // unlike the titles, which go through clipText.
  if (!text::trim(body).empty()) {
    std::size_t cut = 0, chars = 0;
    // This is the same code-point count as clipText, bounded by kShareBodyMaxChars, but without
    // trimming the start.
    while (cut < body.size() && chars < study::kShareBodyMaxChars) {
      UChar32 c;
      U16_NEXT(body.data(), cut, body.size(), c);
      (void)c;
      ++chars;
    }
    out.reflectionText = text::toUtf8(text::trimEnd(std::u16string_view(body).substr(0, cut)));
  }
  // The folio uses the clamped page in Arabic digits, e.g. "Folio 12".
  out.folio = "Folio " + std::to_string(page);
  if (!date.empty()) out.folio += " \u00b7 " + date;
  out.bookTitle = clipText(bookTitle, kCardNameMaxChars);
  out.author = clipText(author, kCardNameMaxChars);
  return out;
}

std::optional<CoverBox> fitCover(int width, int height) {
  // Zero or negative sides give no box, and the masthead then falls back to the centred title.
  if (width <= 0 || height <= 0) return std::nullopt;
  // The smaller of the two ratios wins, so the box meets one limit and stays within the other
  // while keeping the cover's proportions. A small cover is enlarged the same way.
  const double scale = std::min(kCoverColumnWidth / width, kCoverMaxHeight / height);
  return CoverBox{width * scale, height * scale};
}

ShadeRadii shadeRadii(double w, double h, double cx, double cy) {
  // dx and dy are the distances to the farther edge on each axis. Multiplying by √2 makes the
  // ellipse pass through the farthest corner. E.g. w 100, h 50, centre (50, 25): radii ≈ 70.7 and
  // 35.4, and the corner gives (50/70.7)² + (25/35.4)² = 0.5 + 0.5 = 1.
  const double dx = std::max(cx, w - cx);
  const double dy = std::max(cy, h - cy);
  return ShadeRadii{dx * std::numbers::sqrt2, dy * std::numbers::sqrt2};
}

// ---- fonts ---------------------------------------------------------------------------------

struct CardFonts::Handles {
  // Each pointer is checked before release, so a Handles that load abandons part way frees only
  // what was created.
  FcConfig* config = nullptr;
  PangoFontMap* map = nullptr;
  ~Handles() {
    if (map) g_object_unref(map);
    if (config) FcConfigDestroy(config);
  }
};

CardFonts::CardFonts(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
CardFonts::~CardFonts() = default;

namespace {

// Lists the fonts in config that match the family name alone. Any match counts as present, and
// every fontconfig object created here is destroyed before returning.
bool configHasFamily(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* found = FcFontList(config, pattern, objects);
  const bool any = found && found->nfont > 0;
  if (found) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return any;
}

}  // namespace

Result<std::unique_ptr<CardFonts>> CardFonts::load(std::span<const std::filesystem::path> files) {
  if (!FcInit()) return Error::of(ErrorCode::Unavailable, "share card: fontconfig cannot start");
  auto handles = std::make_unique<Handles>();
  // An empty configuration: only the files below, whatever the desktop has installed.
  handles->config = FcConfigCreate();
  if (!handles->config) return Error::of(ErrorCode::Unavailable, "share card: fontconfig cannot start");
  for (const auto& file : files) {
    std::error_code error;
    // The error_code form makes a filesystem failure count as a missing file instead of throwing,
    // and the check gives a missing file its own message.
    if (!std::filesystem::is_regular_file(file, error)) {
      return Error::of(ErrorCode::Unavailable, "share card: the font file " + file.string() + " is missing");
    }
    if (!FcConfigAppFontAddFile(handles->config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      return Error::of(ErrorCode::Unavailable, "share card: the font file " + file.string() + " cannot be read");
    }
  }
  // Both required families must be found in the private configuration after the files are added. A
  // file list lacking either fails here rather than drawing with missing glyphs.
  for (const char* family : {"EB Garamond", "Noto Serif CJK SC"}) {
    if (!configHasFamily(handles->config, family)) {
      return Error::of(ErrorCode::Unavailable, std::string("share card: no font of the family ") + family);
    }
  }
  // The map must be fontconfig-backed, since the private configuration can only be attached to a
  // PangoFcFontMap.
  handles->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!handles->map || !PANGO_IS_FC_FONT_MAP(handles->map)) {
    return Error::of(ErrorCode::Unavailable, "share card: Pango has no fontconfig font map");
  }
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(handles->map), handles->config);
  return std::unique_ptr<CardFonts>(new CardFonts(std::move(handles)));
}

// These are fixed system paths. If any is absent, load fails with the missing-file message, and
// the renderer tries again on the next card.
std::vector<std::filesystem::path> defaultCardFontFiles() {
  const std::filesystem::path garamond = "/usr/share/fonts/opentype/ebgaramond";
  const std::filesystem::path noto = "/usr/share/fonts/opentype/noto";
  return {garamond / "EBGaramond12-Regular.otf", garamond / "EBGaramond12-Italic.otf",
          garamond / "EBGaramond12-Bold.otf", noto / "NotoSerifCJK-Regular.ttc", noto / "NotoSerifCJK-Bold.ttc"};
}

// ---- covers --------------------------------------------------------------------------------

namespace {

// Covers with a side above this are refused before any pixels are copied, which bounds out.data at
// 32000 × 8000 = 256,000,000 bytes.
constexpr int kMaxCoverSide = 8000;

// Deleter for a unique_ptr to a GObject: it drops one reference with g_object_unref and skips
// null.
template <class T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

}  // namespace

Result<CoverPixels> decodeCover(std::string_view bytes) {
  // An empty input is refused before a loader is created.
  if (bytes.empty()) return Error::of(ErrorCode::InvalidArgument, "the cover is empty");
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                               bytes.size(), &error);
  // Closing also reports a picture that ended early; the loader must be closed either way.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  std::string reason;
  // If the write failed, its GError is already set, and close was passed nullptr so that first
  // message is kept. At most one error is freed here.
  if (error) {
    reason = error->message ? error->message : "";
    g_error_free(error);
  }
  if (!written || !closed) return Error::of(ErrorCode::InvalidArgument, "the cover is not a picture: " + reason);
  // The pixbuf belongs to the loader and is freed with it at the end of this function; it is only
  // read here.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return Error::of(ErrorCode::InvalidArgument, "the cover is not a picture");
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width <= 0 || height <= 0 || width > kMaxCoverSide || height > kMaxCoverSide) {
    return Error::of(ErrorCode::InvalidArgument, "the cover has no size or is too large");
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // Only 8-bit samples with at least RGB, or RGBA when alpha is set, are accepted. channels also
  // sets the step between source pixels.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) {
    return Error::of(ErrorCode::InvalidArgument, "the cover has an unusual pixel format");
  }
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  CoverPixels out;
  out.width = width;
  out.height = height;
  // Output rows use Cairo's ARGB32 stride, independent of the source rowstride, so CardPainter can
  // wrap the pixels in a Cairo image surface directly.
  out.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  out.data.assign(static_cast<std::size_t>(out.stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
    auto* row = reinterpret_cast<std::uint32_t*>(out.data.data() + static_cast<std::size_t>(y) * out.stride);
    for (int x = 0; x < width; ++x, in += channels) {
      // Cairo's ARGB32 holds premultiplied colour, so each channel is scaled by alpha with
      // rounding. E.g. c 200, a 128 gives (25600 + 127) / 255 = 100.
      const std::uint32_t a = alpha ? in[3] : 255;
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // Alpha goes in the top byte, then the source's bytes 0, 1 and 2 as red, green and blue of a
      // native-endian word.
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  return out;
}

// ---- drawing -------------------------------------------------------------------------------

namespace {

// Layout in card pixels; the surface is scaled by kCardScale.
constexpr double kMarginTop = 56;
constexpr double kMarginSide = 100;
constexpr double kMarginBottom = 60;
// Every full-width block and rule uses this width between the side margins.
constexpr double kContentWidth = kCardWidth - 2 * kMarginSide;
constexpr double kCoverGap = 44;
// The space above and below each ornament's 14-pixel band, so an ornament advances 38 + 14 + 38 =
// 90.
constexpr double kBreakSpace = 38;

struct Rgb {
  double r, g, b;
};
// Splits a 0xRRGGBB value into three channels in 0..1; e.g. a top byte of 0x80 gives 128/255 ≈
// 0.502.
constexpr Rgb hex(std::uint32_t v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
constexpr Rgb kBackground = hex(0xf6f3ec);
constexpr Rgb kPaper = hex(0xf4f1e8);
constexpr Rgb kInk = hex(0x1c1916);
constexpr Rgb kFaint = hex(0xa8a098);
constexpr Rgb kMuted = hex(0x6d6760);
constexpr Rgb kQuoteInk = hex(0x2c2723);
constexpr Rgb kBodyInk = hex(0x3a3530);
constexpr Rgb kFooterRule = hex(0xd4cec3);

void setColor(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// families is read as a Pango font description string, and px is set as an absolute size, so
// scaling comes only from the Cairo transform.
struct TextStyle {
  std::string_view families;
  double px = 16;
  PangoStyle style = PANGO_STYLE_NORMAL;
  PangoWeight weight = PANGO_WEIGHT_NORMAL;
  double letterSpacingEm = 0;
  double lineSpacing = 0;  // Pango's factor of the line's height; 0 for the font's own
  PangoAlignment align = PANGO_ALIGN_LEFT;
  bool justify = false;
  double indentPx = 0;
};

// Uppercases with ICU's root locale, so the result does not depend on the user's locale, and full
// case mapping may lengthen the text.
std::string upper(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Draws top to bottom on one surface; run once to measure and once to paint.
class CardPainter {
 public:
  // The request is held by reference. In renderCardPng each painter lives for a single paint()
  // call.
  CardPainter(cairo_t* cr, PangoContext* context, const CardRequest& request)
      : cr_(cr), context_(context), request_(request) {}

  // Paints the content (not the paper) and answers the card's height.
  double paint() {
    // Each step returns the y below what it drew. The footer starts 48 below the reflection, and
    // kMarginBottom below the footer gives the card's height.
    double y = kMarginTop;
    y = issueLine(y);
    y = masthead(y);
    y = ornament(y);
    y = block(request_.texts.quote, quoteStyle(), kMarginSide, kContentWidth, y, kQuoteInk);
    y = ornament(y);
    y = reflection(y);
    y = footer(y + 48);
    return y + kMarginBottom;
  }

 private:
  static TextStyle quoteStyle() {
    TextStyle s;
    s.families = kDisplayFamilies;
    s.px = 25;
    s.style = PANGO_STYLE_ITALIC;
    s.lineSpacing = 1.12;
    s.justify = true;
    return s;
  }

  // Builds a layout that is width card pixels wide; Pango units are PANGO_SCALE per pixel, e.g.
  // 600 pixels become 614400.
  GPtr<PangoLayout> layout(std::string_view text, const TextStyle& style, double width) {
    GPtr<PangoLayout> l(pango_layout_new(context_));
    PangoFontDescription* font = pango_font_description_from_string(std::string(style.families).c_str());
    pango_font_description_set_absolute_size(font, style.px * PANGO_SCALE);
    pango_font_description_set_style(font, style.style);
    pango_font_description_set_weight(font, style.weight);
    pango_layout_set_font_description(l.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(l.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(l.get(), static_cast<int>(width * PANGO_SCALE));
    // WORD_CHAR wraps at words but breaks inside a word too long for a line, so no unbroken run
    // overflows the width.
    pango_layout_set_wrap(l.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(l.get(), style.align);
    pango_layout_set_justify(l.get(), style.justify);
    if (style.lineSpacing > 0) pango_layout_set_line_spacing(l.get(), static_cast<float>(style.lineSpacing));
    if (style.indentPx != 0) pango_layout_set_indent(l.get(), static_cast<int>(style.indentPx * PANGO_SCALE));
    if (style.letterSpacingEm != 0) {
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs,
                             pango_attr_letter_spacing_new(static_cast<int>(style.letterSpacingEm * style.px * PANGO_SCALE)));
      pango_layout_set_attributes(l.get(), attrs);
      // The layout keeps its own reference to the list, so this one is released.
      pango_attr_list_unref(attrs);
    }
    return l;
  }

  static double heightOf(PangoLayout* l) {
    PangoRectangle logical;
    // Logical rather than ink extents, so a block's height follows line metrics and not the glyphs
    // that happen to be drawn.
    pango_layout_get_extents(l, nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE;
  }

  void show(PangoLayout* l, double x, double y, Rgb color) {
    // save and restore keep the colour and current point from leaking into the next drawing.
    cairo_save(cr_);
    setColor(cr_, color);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, l);
    cairo_restore(cr_);
  }

  // A block of text at (x, y), `width` wide; answers its bottom.
  double block(std::string_view text, const TextStyle& style, double x, double width, double y, Rgb color) {
    auto l = layout(text, style, width);
    show(l.get(), x, y, color);
    return y + heightOf(l.get());
  }

  void rule(double x, double y, double width, Rgb color) {
    setColor(cr_, color);
    cairo_rectangle(cr_, x, y, width, 1);
    cairo_fill(cr_);
  }

  // 1. The issue line, right-aligned, over a rule of ink.
  double issueLine(double y) {
    TextStyle s;
    s.families = kDisplayFamilies;
    s.px = 10;
    s.style = PANGO_STYLE_ITALIC;
    s.letterSpacingEm = 0.18;
    s.align = PANGO_ALIGN_RIGHT;
    y = block(request_.texts.issueLine, s, kMarginSide, kContentWidth, y, kFaint);
    rule(kMarginSide, y + 8, kContentWidth, kInk);
    // Returns 9 below the text (the 8 gap plus the 1-pixel rule) and 36 more before the masthead.
    return y + 9 + 36;
  }

  TextStyle authorStyle(PangoAlignment align) const {
    TextStyle s;
    s.families = kDisplayFamilies;
    s.px = 16;
    s.letterSpacingEm = 0.16;
    s.align = align;
    return s;
  }

  // 2. The masthead: the cover beside the title, or the title centred.
  double masthead(double y) {
    const auto& texts = request_.texts;
    // The cover layout is used only for the Cover variant with decoded pixels whose size fitCover
    // accepts. Every other case draws the centred title.
    const std::optional<CoverBox> box =
        request_.variant == CardVariant::Cover && request_.cover ? fitCover(request_.cover->width, request_.cover->height)
                                                                 : std::nullopt;
    if (!box) {
      TextStyle title;
      title.families = kDisplayFamilies;
      title.px = 49;
      title.style = PANGO_STYLE_ITALIC;
      title.align = PANGO_ALIGN_CENTER;
      title.lineSpacing = 1.0;
      y = block(texts.bookTitle, title, kMarginSide, kContentWidth, y, kInk);
      // The author is uppercased and starts 14 below the title; an empty author adds nothing.
      if (!texts.author.empty()) y = block(upper(texts.author), authorStyle(PANGO_ALIGN_CENTER), kMarginSide, kContentWidth, y + 14, kMuted);
      return y;
    }

    const double columnX = kMarginSide;
    const double textX = kMarginSide + kCoverColumnWidth + kCoverGap;
    const double textWidth = kContentWidth - kCoverColumnWidth - kCoverGap;

    TextStyle label;
    label.families = kDisplayFamilies;
    label.px = 11;
    label.letterSpacingEm = 0.32;
    TextStyle title;
    title.families = kDisplayFamilies;
    title.px = 41;
    title.style = PANGO_STYLE_ITALIC;
    title.lineSpacing = 1.0;
    auto labelLayout = layout(upper(request_.labels.fromBook), label, textWidth);
    auto titleLayout = layout(texts.bookTitle, title, textWidth);
    auto authorLayout = layout(upper(texts.author), authorStyle(PANGO_ALIGN_LEFT), textWidth);
    const double labelH = heightOf(labelLayout.get());
    const double titleH = heightOf(titleLayout.get());
    const double authorH = texts.author.empty() ? 0 : heightOf(authorLayout.get());
    // Label, 14 gap, title, 22 gap, 1-pixel rule, then a 20 gap and the author when present. E.g.
    // label 14, title 50 and author 20 give 14 + 14 + 50 + 22 + 1 + 20 + 20 = 141.
    const double textH = labelH + 14 + titleH + 22 + 1 + (texts.author.empty() ? 0 : 20 + authorH);
    // The row is as tall as the taller of cover and text, and the shorter one is centred in it.
    const double height = std::max(box->height, textH);

    // The cover, centred in its column and on the block, with a soft shadow and a thin edge.
    const double coverX = columnX + (kCoverColumnWidth - box->width) / 2;
    const double coverY = y + (height - box->height) / 2;
    // Each rectangle's top stays at coverY + 6 (6 − i + i) while it grows i to each side and 2i
    // downward. E.g. i 6 spans coverX − 6 to coverX + width + 6. The overlaps darken the shade
    // toward the cover.
    for (int i = 6; i >= 1; --i) {
      const double spread = i * 2.0;
      cairo_rectangle(cr_, coverX - spread / 2, coverY + 6 - spread / 2 + i, box->width + spread, box->height + spread);
      setColor(cr_, kInk, 0.022);
      cairo_fill(cr_);
    }
    const CoverPixels& pixels = *request_.cover;
    // Wraps the decoded pixels in place with the stride decodeCover computed for ARGB32. The
    // surface is destroyed right after painting, while the request still holds the data.
    cairo_surface_t* image = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.data.data()),
                                                                 CAIRO_FORMAT_ARGB32, pixels.width, pixels.height,
                                                                 pixels.stride);
    cairo_save(cr_);
    cairo_rectangle(cr_, coverX, coverY, box->width, box->height);
    cairo_clip(cr_);
    cairo_translate(cr_, coverX, coverY);
    // Scales the image to the box, e.g. a 600-wide cover in a 120-wide box draws at 0.2.
    cairo_scale(cr_, box->width / pixels.width, box->height / pixels.height);
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
    cairo_set_line_width(cr_, 1);
    setColor(cr_, kInk, 0.14);
    // The half-pixel inset puts the 1-pixel stroke just inside the cover's edge instead of
    // straddling it.
    cairo_rectangle(cr_, coverX + 0.5, coverY + 0.5, box->width - 1, box->height - 1);
    cairo_stroke(cr_);

    // The text block is centred in the row, and label, title, rule and author follow at the same
    // gaps counted in textH.
    double ty = y + (height - textH) / 2;
    show(labelLayout.get(), textX, ty, kMuted);
    ty += labelH + 14;
    show(titleLayout.get(), textX, ty, kInk);
    ty += titleH + 22;
    rule(textX, ty, 32, kInk);
    ty += 1;
    if (!texts.author.empty()) show(authorLayout.get(), textX, ty + 20, kMuted);
    // Returns the row's bottom rather than ty, so a tall cover sets the masthead's height.
    return y + height;
  }

  // 3 and 5. A section break: a small four-petalled cross.
  double ornament(double y) {
    const double cx = kCardWidth / 2.0;
    // cy sits 7 into the 14-pixel band. Each petal is a 1.7 by 3.6 ellipse centred 4 from the
    // centre, so it spans 0.4 to 7.6 out, and the quarter turns place four of them.
    const double cy = y + kBreakSpace + 7;
    cairo_save(cr_);
    setColor(cr_, kMuted, 0.85);
    for (int i = 0; i < 4; ++i) {
      cairo_save(cr_);
      cairo_translate(cr_, cx, cy);
      cairo_rotate(cr_, i * std::numbers::pi / 2);
      cairo_translate(cr_, 0, -4);
      cairo_scale(cr_, 1.7, 3.6);
      cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
      cairo_restore(cr_);
      // The path keeps its transformed shape after the restore, and each petal is filled on its
      // own.
      cairo_fill(cr_);
    }
    cairo_restore(cr_);
    return y + kBreakSpace + 14 + kBreakSpace;
  }

  // 6. The reflection: the label, the note's title and its text.
  double reflection(double y) {
    const auto& texts = request_.texts;
    TextStyle label;
    label.families = kDisplayFamilies;
    label.px = 11;
    label.letterSpacingEm = 0.32;
    label.align = PANGO_ALIGN_CENTER;
    // The label is always drawn. The title and text follow only when non-empty, 16 and 18 below
    // what precedes them.
    y = block(upper(request_.labels.aReflection), label, kMarginSide, kContentWidth, y, kFaint);
    if (!texts.reflectionTitle.empty()) {
      TextStyle title;
      title.families = kDisplayFamilies;
      title.px = 21;
      title.weight = PANGO_WEIGHT_SEMIBOLD;
      title.align = PANGO_ALIGN_CENTER;
      y = block(texts.reflectionTitle, title, kMarginSide, kContentWidth, y + 16, kInk);
    }
    if (!texts.reflectionText.empty()) {
      TextStyle body;
      body.families = kBodyFamilies;
      body.px = 17;
      body.justify = true;
      // A first-line indent of 1.6 em at 17 px, which is 27.2 card pixels.
      body.indentPx = 1.6 * 17;
      body.lineSpacing = 1.18;
      y = block(texts.reflectionText, body, kMarginSide, kContentWidth, y + 18, kBodyInk);
    }
    return y;
  }

  // 7. The footer: a rule, the folio at the left and the product's name at the right.
  double footer(double y) {
    rule(kMarginSide, y, kContentWidth, kFooterRule);
    y += 1 + 14;
    TextStyle folio;
    folio.families = kDisplayFamilies;
    folio.px = 11;
    folio.style = PANGO_STYLE_ITALIC;
    auto folioLayout = layout(request_.texts.folio, folio, kContentWidth);
    TextStyle name;
    name.families = kDisplayFamilies;
    name.px = 11;
    name.letterSpacingEm = 0.36;
    auto nameLayout = layout("ORLAVIN", name, kContentWidth);
    // A width of −1 turns wrapping off, so the name stays one line whose ink extent is measured
    // below.
    pango_layout_set_width(nameLayout.get(), -1);
    show(folioLayout.get(), kMarginSide, y, kMuted);
    // Letter spacing trails the last letter too: its ink, not its box, ends at the margin.
    PangoRectangle ink;
    pango_layout_get_extents(nameLayout.get(), &ink, nullptr);
    // x is the right margin minus the ink's right edge. E.g. ink ending at 92160 units (90 px)
    // starts the layout 90 before the margin, and the trailing spacing overhangs it.
    show(nameLayout.get(), kMarginSide + kContentWidth - static_cast<double>(ink.x + ink.width) / PANGO_SCALE, y, kMuted);
    return y + std::max(heightOf(folioLayout.get()), heightOf(nameLayout.get()));
  }

  cairo_t* cr_;
  PangoContext* context_;
  const CardRequest& request_;
};

// Fills the whole surface with the background, then the card area with paper, then each shade in
// kShades as a radial gradient clipped to the card.
void paintPaper(cairo_t* cr, double height) {
  setColor(cr, kBackground);
  cairo_paint(cr);
  setColor(cr, kPaper);
  cairo_rectangle(cr, 0, 0, kCardWidth, height);
  cairo_fill(cr);
  struct Shade {
    double x, y;  // the centre, as a share of the card's width and height
    Rgb color;
    double alpha;
    double fade;  // where the shade has faded out, as a share of its radius
  };
  static constexpr Shade kShades[] = {
      {0.12, 0.08, hex(0x9a6e3c), 0.07, 0.55},
      {0.88, 0.92, hex(0x7a5a32), 0.06, 0.60},
      {0.50, 0.50, hex(0xffffff), 0.30, 0.70},
  };
  for (const Shade& shade : kShades) {
    const double cx = shade.x * kCardWidth, cy = shade.y * height;
    const ShadeRadii radii = shadeRadii(kCardWidth, height, cx, cy);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kCardWidth, height);
    cairo_clip(cr);
    cairo_translate(cr, cx, cy);
    // Scaling by rx and ry stretches the unit-radius gradient into an ellipse through the farthest
    // corner. E.g. a centred shade on a 600 × 800 card gets radii 300√2 and 400√2.
    cairo_scale(cr, radii.rx, radii.ry);
    cairo_pattern_t* gradient = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 0, shade.color.r, shade.color.g, shade.color.b, shade.alpha);
    // Past the fade stop the gradient pads with this stop's zero alpha, so the shade adds nothing
    // further out.
    cairo_pattern_add_color_stop_rgba(gradient, shade.fade, shade.color.r, shade.color.g, shade.color.b, 0);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_restore(cr);
  }
}

// PNG stream callback: it appends each chunk to the std::string given as closure and always
// reports success.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A drawing context at the card's scale with the fonts' settings: unhinted outlines and
// unrounded positions, so that the picture does not depend on the screen's settings.
GPtr<PangoContext> cardContext(CardFonts& fonts, cairo_t* cr) {
  GPtr<PangoContext> context(pango_font_map_create_context(fonts.handles().map));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context.get(), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  // Ties the context to cr's transform, so layouts are shaped at kCardScale with the font options
  // set above.
  pango_cairo_update_context(cr, context.get());
  return context;
}

// Nothing a note holds makes a card this tall; a fault in the layout must not ask Cairo for
// gigabytes.
constexpr double kMaxCardHeight = 16000;

}  // namespace

// Lays out text at 20 px in the given families, using a fresh context on the private map, and
// returns Pango's count of unknown glyphs; 0 means every character has a glyph.
int missingGlyphs(CardFonts& fonts, std::string_view text, std::string_view families) {
  GPtr<PangoContext> context(pango_font_map_create_context(fonts.handles().map));
  GPtr<PangoLayout> layout(pango_layout_new(context.get()));
  PangoFontDescription* font = pango_font_description_from_string(std::string(families).c_str());
  pango_font_description_set_absolute_size(font, 20 * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return pango_layout_get_unknown_glyphs_count(layout.get());
}

Result<std::string> renderCardPng(CardFonts& fonts, const CardRequest& request) {
  double height = 0;
  {
    // A 1×1 surface is enough to measure: drawing outside it is clipped, but layouts and y advance
    // the same.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Scaled as in the painting pass, so font metrics and the measured height match it.
    cairo_scale(cr, kCardScale, kCardScale);
    auto context = cardContext(fonts, cr);
    // Rounded up to whole card pixels, e.g. 1234.2 becomes 1235.
    height = std::ceil(CardPainter(cr, context.get(), request).paint());
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }
  // The negated test also rejects NaN, and the upper bound keeps a runaway layout from sizing the
  // surface.
  if (!(height > 0) || height > kMaxCardHeight) {
    return Error::of(ErrorCode::Internal, "share card: the layout came out " + std::to_string(height) + " px high");
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCardWidth * kCardScale, static_cast<int>(height) * kCardScale);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return Error::of(ErrorCode::Unavailable, "share card: cannot make the picture: " + reason);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kCardScale, kCardScale);
  // The paper comes first because it needs the height that the measuring pass gave.
  paintPaper(cr, height);
  {
    auto context = cardContext(fonts, cr);
    // Same request, fonts and scale as the measure, so the content ends at the measured height.
    CardPainter(cr, context.get(), request).paint();
  }
  // cairo_status holds the first error any drawing call hit. On failure the PNG is not written,
  // and that status is reported instead.
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  std::string png;
  const cairo_status_t written = drawn == CAIRO_STATUS_SUCCESS
                                     ? cairo_surface_write_to_png_stream(surface, appendBytes, &png)
                                     : drawn;
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    return Error::of(ErrorCode::Unavailable, std::string("share card: cannot write the picture: ") +
                                                 cairo_status_to_string(written));
  }
  return png;
}

}  // namespace orlavin::share
