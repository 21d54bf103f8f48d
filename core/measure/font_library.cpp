/*
 * Measures text widths with FreeType and HarfBuzz. `FontLibrary` caches one `LoadedFace` per file
 * and weight, one `FontStack` per family list, weight and small-caps flag, and one hyphenator per
 * language. A stack assigns each code point to the first slot whose face range covers it and whose
 * file has the glyph, loading files only when first needed. `shaped` splits the text into runs by
 * slot and shapes each run at one pixel per font unit, keeping the glyphs and the kerning
 * adjustment in em. `widthPx` then adds each glyph's hinted advance at the requested size, which
 * `LoadedFace` computes on extra FreeType sizes and caches.
 */
#include "core/measure/font_library.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SIZES_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "core/log/log_facility.h"

namespace orlavin::measure {

// Owns the font bytes, the HarfBuzz font (which holds the only `FT_Face` reference after loading)
// and one extra `FT_Size` per pixel size asked for.
class LoadedFace {
 public:
  LoadedFace(std::string bytes, FT_Face face, hb_font_t* font)
      : bytes_(std::move(bytes)), face_(face), font_(font), unitsPerEm_(face->units_per_EM), shapingSize_(face->size) {}
  ~LoadedFace() {
    // The extra sizes belong to the face, so they are freed while the HarfBuzz font still keeps
    // the face alive.
    for (auto& [size, entry] : sizes_) FT_Done_Size(entry.size);
    hb_font_destroy(font_);  // releases the FT_Face it references
  }
  LoadedFace(const LoadedFace&) = delete;
  LoadedFace& operator=(const LoadedFace&) = delete;

  // Glyph index 0 is the missing glyph, so 0 means the file cannot draw `cp`.
  bool hasGlyph(char32_t cp) const { return FT_Get_Char_Index(face_, cp) != 0; }
  hb_font_t* font() const { return font_; }
  // Shaping happens at one pixel per font unit in 26.6: advances / 64 / units per em = em.
  double emPerAdvance() const { return 1.0 / (64.0 * unitsPerEm_); }

  // The glyph's advance at `sizePx` as the web view draws it: hinted (light) and so rounded
  // to whole pixels by FreeType. Kept per size and glyph.
  double drawnAdvancePx(unsigned glyph, double sizePx) {
    // Sizes are keyed in 26.6: 16 px gives 1024. The lookup scans every entry, which suits the few
    // sizes a face serves.
    const long size26 = std::lround(sizePx * 64);
    SizeEntry* entry = nullptr;
    for (auto& [key, e] : sizes_)
      if (key == size26) entry = &e;
    if (entry == nullptr) {
      FT_Size ftSize = nullptr;
      // When no size can be made, the advance is 0 and nothing is cached, so the next call tries
      // again.
      if (FT_New_Size(face_, &ftSize) != 0) return 0;
      FT_Activate_Size(ftSize);
      // At 72 dpi, points equal pixels, so this size is `sizePx` per em. Switching back to the
      // shaping size keeps HarfBuzz, which reads the face's active size, at one pixel per font
      // unit.
      FT_Set_Char_Size(face_, 0, size26, 72, 72);
      FT_Activate_Size(shapingSize_);
      // One slot per glyph in the face, with -1 meaning not yet loaded.
      sizes_.emplace_back(size26, SizeEntry{ftSize, std::vector<std::int32_t>(static_cast<std::size_t>(face_->num_glyphs), -1)});
      entry = &sizes_.back().second;
    }
    // A glyph id outside the face counts as zero width.
    if (glyph >= entry->advances.size()) return 0;
    std::int32_t& advance = entry->advances[glyph];
    if (advance < 0) {
      FT_Activate_Size(entry->size);
      // The loaded glyph's advance is what a renderer lays it out with: with hinting on,
      // FreeType rounds it to whole pixels.
      advance = FT_Load_Glyph(face_, glyph, FT_LOAD_TARGET_LIGHT) == 0 ? static_cast<std::int32_t>(face_->glyph->advance.x) : 0;
      FT_Activate_Size(shapingSize_);
    }
    // The advance is 26.6: 832 gives 13.0 px.
    return advance / 64.0;
  }

 private:
  struct SizeEntry {
    FT_Size size;
    std::vector<std::int32_t> advances;  // 26.6, -1 until asked
  };

  std::string bytes_;  // FreeType reads the face from this memory for its whole life
  FT_Face face_;
  hb_font_t* font_;
  int unitsPerEm_;
  FT_Size shapingSize_;  // the size HarfBuzz shapes at
  // Extra sizes keyed by their 26.6 size, each with its advance cache.
  std::vector<std::pair<long, SizeEntry>> sizes_;
};

// `library` stays null if initialisation fails; `load` checks it before opening any file.
struct FontLibrary::FreeType {
  FT_Library library = nullptr;
  FreeType() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FreeType() {
    if (library) FT_Done_FreeType(library);
  }
};

// One HarfBuzz buffer per stack, cleared and reused for every run.
struct FontStack::HbBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  ~HbBuffer() { hb_buffer_destroy(buffer); }
};

namespace {

// When FreeType has no text for the code, the number is reported instead.
std::string freetypeReason(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType error " + std::to_string(error);
}

// Variable fonts: every axis at its default, the weight axis at `weight` (clamped).
void setWeight(FT_Library library, FT_Face face, int weight) {
  // Faces without variation axes keep their only weight.
  if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0 || mm == nullptr) return;
  std::vector<FT_Fixed> coords(mm->num_axis);
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& axis = mm->axis[i];
    coords[i] = axis.def;
    if (axis.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
      // Design coordinates are 16.16 fixed point, so 700 becomes 700×65536, clamped to the axis
      // range (a 100–900 axis keeps it; a 100–600 axis gives 600).
      coords[i] = std::clamp<FT_Fixed>(static_cast<FT_Fixed>(weight) * 65536, axis.minimum, axis.maximum);
    }
  }
  FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
  FT_Done_MM_Var(library, mm);
}

// Wide and fullwidth code points count as 1 em in the fallback width, all others as 0.5 em.
bool isEastAsianWide(char32_t cp) {
  const int w = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_EAST_ASIAN_WIDTH);
  return w == U_EA_WIDE || w == U_EA_FULLWIDTH;
}

}  // namespace

// Names are looked up without regard to ASCII case. The duplicate check compares manifest names,
// so "Lora" followed by "lora" keeps one family.
std::vector<StackFamily> stackFamilies(const FontManifest& manifest, const std::vector<std::string>& names) {
  std::vector<StackFamily> out;
  for (const std::string& name : names) {
    const ManifestFamily* family = manifest.find(name);
    if (family == nullptr) continue;  // generic keywords and system fonts never match
    if (std::any_of(out.begin(), out.end(), [&](const StackFamily& f) { return f.family == family->family; })) continue;
    StackFamily taken{family->family, {}};
    for (const ManifestFace& face : family->faces)
      if (face.isRegular()) taken.faces.push_back(&face);
    if (!taken.faces.empty()) out.push_back(std::move(taken));
  }
  return out;
}

FontLibrary::FontLibrary(std::unique_ptr<FontSource> source)
    : source_(std::move(source)), freetype_(std::make_unique<FreeType>()) {}

// Stacks point at loaded faces, and loaded faces hold FreeType objects, so both are released while
// the FreeType library still exists.
FontLibrary::~FontLibrary() {
  stacks_.clear();
  faces_.clear();  // before FreeType goes
}

Result<const FontManifest*> FontLibrary::manifest() {
  // Only a successful parse is kept, so a failed read or parse is tried again on the next call.
  if (!manifest_) {
    auto text = source_->manifestText();
    if (!text) return Error::of("font manifest: " + text.error().message);
    auto parsed = parseFontManifest(*text);
    if (!parsed) return parsed.takeError();
    manifest_ = std::move(parsed).value();
  }
  return &*manifest_;
}

Result<LoadedFace*> FontLibrary::load(const std::string& src, int weight) {
  auto key = std::make_pair(src, weight);
  // Cached by the file and the weight after clamping, so a variable file opened at 400 and at 700
  // gives two faces.
  if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
  if (!freetype_->library) return Error::of("FreeType could not be initialised");
  auto bytes = source_->read(src);
  if (!bytes) return bytes.takeError();
  std::string data = std::move(bytes).value();
  FT_Face face = nullptr;
  const FT_Error err = FT_New_Memory_Face(freetype_->library, reinterpret_cast<const FT_Byte*>(data.data()),
                                          static_cast<FT_Long>(data.size()), 0, &face);
  if (err != 0) return Error::of(src + ": " + freetypeReason(err));
  // Bitmap-only fonts and a zero units-per-em are rejected, because `emPerAdvance` divides by
  // units per em.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return Error::of(src + ": not a scalable font");
  }
  setWeight(freetype_->library, face, weight);
  // One pixel per font unit: advances come back exact, and widths scale to any size.
  if (const FT_Error sizeErr = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(face->units_per_EM) * 64, 72, 72);
      sizeErr != 0) {
    FT_Done_Face(face);
    return Error::of(src + ": " + freetypeReason(sizeErr));
  }
  hb_font_t* font = hb_ft_font_create_referenced(face);
  FT_Done_Face(face);  // the HarfBuzz font holds its own reference
  // HarfBuzz loads glyphs unhinted, so shaped advances stay exact font units; hinting enters only
  // in `drawnAdvancePx`.
  hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
  // `face` is still valid here because the HarfBuzz font holds a reference to it.
  auto loaded = std::make_unique<LoadedFace>(std::move(data), face, font);
  LoadedFace* raw = loaded.get();
  faces_.emplace(std::move(key), std::move(loaded));
  return raw;
}

// The key joins family names with newlines, so ["Lora","Noto"] gives "Lora\nNoto\n". The stack
// lives in the map behind a `unique_ptr`, so the returned reference stays valid for the library's
// life.
FontStack& FontLibrary::stack(const std::vector<StackFamily>& families, int weight, bool smallCaps) {
  std::string name;
  for (const StackFamily& f : families) {
    name += f.family;
    name += '\n';
  }
  auto key = std::make_tuple(std::move(name), weight, smallCaps);
  auto it = stacks_.find(key);
  if (it == stacks_.end()) {
    // Built with `new` because the constructor is private to `FontLibrary`, which is a friend.
    it = stacks_.emplace(std::move(key), std::unique_ptr<FontStack>(new FontStack(*this, families, weight, smallCaps))).first;
  }
  return *it->second;
}

Hyphenator* FontLibrary::hyphenator(std::string_view language) {
  auto it = hyphenators_.find(language);
  // The result is cached even when it is null, so a missing dictionary is not looked up again.
  if (it == hyphenators_.end()) it = hyphenators_.emplace(std::string(language), Hyphenator::forLanguage(language)).first;
  return it->second.get();
}

// `bmpSlot_` holds 65536 entries, all -2 until resolved. Slots list the faces family by family in
// order, and that order is the fallback priority.
FontStack::FontStack(FontLibrary& library, std::vector<StackFamily> families, int weight, bool smallCaps)
    : library_(library), weight_(weight), smallCaps_(smallCaps), bmpSlot_(0x10000, -2), buffer_(std::make_unique<HbBuffer>()) {
  for (StackFamily& f : families)
    for (const ManifestFace* face : f.faces) slots_.push_back(Slot{f.family, face});
}

FontStack::~FontStack() = default;

int FontStack::slotFor(char32_t cp) {
  // Code points below 0x10000 use the flat table; higher ones use the map.
  if (cp < 0x10000 && bmpSlot_[cp] != -2) return bmpSlot_[cp];
  if (cp >= 0x10000) {
    if (auto it = astralSlot_.find(cp); it != astralSlot_.end()) return it->second;
  }
  int found = -1;
  // The search stops at the first match. Faces whose range excludes `cp` are skipped without
  // loading their file.
  for (std::size_t i = 0; i < slots_.size() && found < 0; ++i) {
    Slot& slot = slots_[i];
    if (slot.failed || !slot.face->covers(cp)) continue;
    if (!slot.loaded) {
      // A static face has one weight; a variable one is set within its range.
      const int weight = std::clamp(weight_, slot.face->weightLow, slot.face->weightHigh);
      auto loaded = library_.load(slot.face->src, weight);
      if (!loaded) {
        // Measuring goes on with the other faces; the safety lines absorb the difference.
        slot.failed = true;
        log::warn("[measuringProbe] font file skipped: " + slot.family + ": " + loaded.error().message);
        continue;
      }
      slot.loaded = *loaded;
    }
    // A face whose range covers `cp` but whose file lacks the glyph passes the code point on to
    // the next slot.
    if (slot.loaded->hasGlyph(cp)) found = static_cast<int>(i);
  }
  if (found >= 0) slots_[static_cast<std::size_t>(found)].used = true;
  // A result of -1 is cached too, so code points no face draws are not searched again.
  if (cp < 0x10000) bmpSlot_[cp] = static_cast<std::int16_t>(found);
  else astralSlot_[cp] = found;
  return found;
}

// The whole run goes in as both text and context. Direction, script and language are guessed from
// its content.
void FontStack::shapeRun(int slot, std::u16string_view run, Shaped& into) {
  hb_buffer_t* buf = buffer_->buffer;
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf16(buf, reinterpret_cast<const std::uint16_t*>(run.data()), static_cast<int>(run.size()), 0,
                      static_cast<int>(run.size()));
  hb_buffer_guess_segment_properties(buf);
  // Small capitals turn on the `smcp` feature across the whole buffer; otherwise no features are
  // passed.
  static const hb_feature_t kSmallCaps = {HB_TAG('s', 'm', 'c', 'p'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  LoadedFace* face = slots_[static_cast<std::size_t>(slot)].loaded;
  hb_shape(face->font(), buf, smallCaps_ ? &kSmallCaps : nullptr, smallCaps_ ? 1 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  const double scale = face->emPerAdvance();
  std::int64_t adjustment = 0;
  for (unsigned i = 0; i < count; ++i) {
    // The nominal advance at the shaping size is subtracted, leaving only what shaping changed;
    // this sum is in 26.6 font units.
    const hb_position_t nominal = hb_font_get_glyph_h_advance(face->font(), info[i].codepoint);
    into.glyphs.push_back({face, info[i].codepoint});
    adjustment += pos[i].x_advance - nominal;
  }
  // For example, an adjustment of -128 on a 2048-unit font adds -128/(64×2048) ≈ -0.00098 em.
  into.adjustmentEm += static_cast<double>(adjustment) * scale;
}

FontStack::Shaped& FontStack::shaped(std::u16string_view text) {
  if (auto it = shaped_.find(text); it != shaped_.end()) return it->second;
  Shaped out;
  std::size_t runStart = 0;
  // -2 matches neither a real slot nor -1, so the first code point always opens a run.
  int runSlot = -2;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    // Runs of code points no face draws are not shaped; their width is carried in `fallbackEm`.
    if (end > runStart && runSlot >= 0) shapeRun(runSlot, text.substr(runStart, end - runStart), out);
  };
  while (i < text.size()) {
    const std::size_t at = i;
    UChar32 cp = 0;
    // `U16_NEXT` steps over a surrogate pair as one code point, so `at` marks the start of the
    // whole pair.
    U16_NEXT(text.data(), i, text.size(), cp);
    int slot = slotFor(static_cast<char32_t>(cp));
    // Combining marks and joiners stay with the run before them.
    if (slot < 0 && runSlot >= 0 && (u_getCombiningClass(cp) != 0 || cp == 0x200D || cp == 0xFE0F)) slot = runSlot;
    if (slot != runSlot) {
      flush(at);
      runStart = at;
      runSlot = slot;
    }
    // With no face at all, "漢a" gives 1 + 0.5 = 1.5 em.
    if (slot < 0) out.fallbackEm += isEastAsianWide(static_cast<char32_t>(cp)) ? 1.0 : 0.5;
  }
  flush(text.size());
  // A bound on memory across many books; a book's own words refill it quickly.
  if (shaped_.size() >= 500'000) shaped_.clear();
  return shaped_.emplace(std::u16string(text), std::move(out)).first->second;
}

// The width is the em parts times the size plus each glyph's hinted advance. For example,
// adjustment -0.01 em and fallback 0.5 em at 20 px give 9.8 px before the glyph advances are
// added.
double FontStack::widthPx(std::u16string_view text, double sizePx) {
  Shaped& s = shaped(text);
  // An exact match with the last size returns the cached width without walking the glyphs.
  if (s.widthSizePx == sizePx) return s.widthPx;
  double width = (s.adjustmentEm + s.fallbackEm) * sizePx;
  for (const Glyph& g : s.glyphs) width += g.face->drawnAdvancePx(g.id, sizePx);
  s.widthSizePx = sizePx;
  s.widthPx = width;
  return width;
}

// Families appear in slot order, each once.
std::vector<std::string> FontStack::familiesUsed() const {
  std::vector<std::string> out;
  for (const Slot& s : slots_)
    if (s.used && std::find(out.begin(), out.end(), s.family) == out.end()) out.push_back(s.family);
  return out;
}

}  // namespace orlavin::measure
