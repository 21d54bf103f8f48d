#pragma once
// The font files (and hyphenation dictionaries) the measuring probe measures text with:
// loaded through FreeType (which reads WOFF2), shaped with HarfBuzz, with the caches that
// make a whole book cheap: one loaded face per file and weight, and per font stack every
// word already shaped.
//
// Shaping is kept per word at one pixel per em (unhinted), so a repagination at another
// size reuses it; widths in px, which depend on the size through hinting, are kept per size.
//
// A FontLibrary is used by one thread at a time (FreeType's library is not thread-safe);
// it may move between threads between uses. It outlives every FontStack it hands out.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"
#include "core/measure/font_manifest.h"
#include "core/measure/font_source.h"
#include "core/measure/hyphenator.h"
#include "core/measure/u16_hash.h"

namespace orlavin::measure {

// One font file opened at one weight (variable fonts are set to it before shaping).
class LoadedFace;

// A family as a font stack uses it: its regular faces (unicode-range subsets) in manifest order.
struct StackFamily {
  std::string family;
  std::vector<const ManifestFace*> faces;
};

// The families of `names` (a font-family list, unquoted) that the manifest has, in list
// order and each once, with their regular faces; families without one are left out.
std::vector<StackFamily> stackFamilies(const FontManifest& manifest, const std::vector<std::string>& names);

class FontLibrary;

// A family list resolved against the manifest, at one weight, optionally in small capitals.
// For each code point the first family with a face whose unicode range covers it and whose
// file has a glyph for it draws it, as a browser falls through unicode-range faces.
class FontStack {
 public:
  // Width of `text` in px at `sizePx`, shaped run by run in the faces its code points fall
  // to. As the web view draws text, each glyph advances by its hinted width at the size
  // (whole pixels) and the shaper's adjustments (kerning) are added unrounded. Code points no face
  // draws count 1 em when East Asian wide, else 0.5 em.
  double widthPx(std::u16string_view text, double sizePx);

  // The families of the stack that drew at least one code point, for logs and tests.
  std::vector<std::string> familiesUsed() const;

  FontStack(const FontStack&) = delete;
  FontStack& operator=(const FontStack&) = delete;
  ~FontStack();

 private:
  friend class FontLibrary;
  FontStack(FontLibrary& library, std::vector<StackFamily> families, int weight, bool smallCaps);

  struct Slot {
    std::string family;
    const ManifestFace* face = nullptr;
    LoadedFace* loaded = nullptr;  // owned by the library
    bool failed = false;
    bool used = false;
  };

  // A text shaped at one pixel per em: its glyphs, the sum of what shaping changed of their
  // nominal advances (kerning, mark positioning), and the width of code points no face
  // draws. Sizes apply later.
  struct Glyph {
    LoadedFace* face;
    unsigned id;
  };
  struct Shaped {
    std::vector<Glyph> glyphs;
    double adjustmentEm = 0;
    double fallbackEm = 0;
    // The width at the size last asked for: a stack serves one size nearly always (body,
    // heading and drop cap have stacks of their own), so one look-up answers a measurement.
    double widthSizePx = -1;
    double widthPx = 0;
  };

  int slotFor(char32_t cp);  // -1 when no face draws it
  Shaped& shaped(std::u16string_view text);
  void shapeRun(int slot, std::u16string_view run, Shaped& into);

  FontLibrary& library_;
  int weight_;
  bool smallCaps_;
  std::vector<Slot> slots_;
  std::vector<std::int16_t> bmpSlot_;  // -2 not yet resolved, -1 none, else slot index
  std::unordered_map<char32_t, int> astralSlot_;
  std::unordered_map<std::u16string, Shaped, TransparentU16Hash, std::equal_to<>> shaped_;
  struct HbBuffer;
  std::unique_ptr<HbBuffer> buffer_;
};

class FontLibrary {
 public:
  explicit FontLibrary(std::unique_ptr<FontSource> source);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  const FontSource& source() const { return *source_; }

  // The manifest, read and parsed on first use; a failure is not remembered.
  Result<const FontManifest*> manifest();

  // Opens the face file `src` at `weight`; opened faces are kept for the library's life.
  // A failure is not remembered, so a caller may try again.
  Result<LoadedFace*> load(const std::string& src, int weight);

  // The stack for these families at this weight; made once and kept, caches included.
  FontStack& stack(const std::vector<StackFamily>& families, int weight, bool smallCaps);

  // The hyphenation dictionary of a book language, loaded once; null when none is installed.
  Hyphenator* hyphenator(std::string_view language);

 private:
  std::unique_ptr<FontSource> source_;
  std::optional<FontManifest> manifest_;
  struct FreeType;
  std::unique_ptr<FreeType> freetype_;
  std::map<std::pair<std::string, int>, std::unique_ptr<LoadedFace>> faces_;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<FontStack>> stacks_;
  std::map<std::string, std::unique_ptr<Hyphenator>, std::less<>> hyphenators_;
};

}  // namespace orlavin::measure
