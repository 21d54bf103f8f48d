/*
 * Parses the font manifest, which is JSON with `version` 1 and a list of families, each holding
 * faces with style, a weight range, a file and code-point ranges. Parsing stops at the first
 * invalid entry, with a message naming the family and face index. The parsed manifest answers
 * case-insensitive family lookups and tells whether a face covers a code point and whether it is
 * regular.
 */
#include "core/measure/font_manifest.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace orlavin::measure {
namespace {

using nlohmann::json;

// Only A–Z are folded; every other byte, including non-ASCII, must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Only JSON integers pass, so 400.0 or "400" is rejected, as is any value outside [low, high].
bool isInt(const json& v, long long low, long long high) {
  if (!v.is_number_integer()) return false;
  const long long n = v.get<long long>();
  return n >= low && n <= high;
}

Result<ManifestFace> parseFace(const json& j, const std::string& where) {
  if (!j.is_object()) return Error::of(where + " is not an object");
  ManifestFace face;
  auto style = j.find("style");
  auto weight = j.find("weight");
  auto src = j.find("src");
  auto range = j.find("unicodeRange");
  if (style == j.end() || !style->is_string()) return Error::of(where + ": style missing");
  // [400,700] passes; [700,400] and [0,400] fail.
  if (weight == j.end() || !weight->is_array() || weight->size() != 2 || !isInt((*weight)[0], 1, 1000) ||
      !isInt((*weight)[1], 1, 1000) || (*weight)[0].get<int>() > (*weight)[1].get<int>()) {
    return Error::of(where + ": weight must be [low, high] between 1 and 1000");
  }
  if (src == j.end() || !src->is_string() || src->get_ref<const std::string&>().empty()) {
    return Error::of(where + ": src missing");
  }
  // An empty range list is accepted and gives a face that covers nothing.
  if (range == j.end() || !range->is_array()) return Error::of(where + ": unicodeRange missing");
  face.style = style->get<std::string>();
  face.weightLow = (*weight)[0].get<int>();
  face.weightHigh = (*weight)[1].get<int>();
  face.src = src->get<std::string>();
  for (const json& r : *range) {
    // Bounds are inclusive, so [65,65] covers one code point; a reversed pair fails.
    if (!r.is_array() || r.size() != 2 || !isInt(r[0], 0, 0x10FFFF) || !isInt(r[1], 0, 0x10FFFF) ||
        r[0].get<long long>() > r[1].get<long long>()) {
      return Error::of(where + ": unicodeRange entries must be [first, last] code points");
    }
    face.unicodeRange.push_back({static_cast<char32_t>(r[0].get<long long>()), static_cast<char32_t>(r[1].get<long long>())});
  }
  return face;
}

}  // namespace

bool ManifestFace::covers(char32_t cp) const {
  return std::any_of(unicodeRange.begin(), unicodeRange.end(),
                     [cp](const CodePointRange& r) { return cp >= r.first && cp <= r.last; });
}

bool ManifestFace::isRegular() const {
  // A missing style counts as normal. A variable face ranged 100–900 is regular, and a static bold
  // face ranged 700–700 is not.
  return (style.empty() || style == "normal") && weightLow <= 400 && 400 <= weightHigh;
}

// With duplicate family names, the first in manifest order wins.
const ManifestFamily* FontManifest::find(std::string_view name) const {
  for (const ManifestFamily& f : families)
    if (equalsIgnoringAsciiCase(f.family, name)) return &f;
  return nullptr;
}

Result<FontManifest> parseFontManifest(std::string_view text) {
  // Parsing does not throw; invalid JSON gives a discarded value, which is checked next.
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return Error::of("font manifest: not valid JSON");
  if (!root.is_object()) return Error::of("font manifest: not an object");
  auto version = root.find("version");
  // Only the integer 1 is accepted; 1.0 or 2 is rejected.
  if (version == root.end() || !version->is_number_integer() || version->get<long long>() != 1) {
    return Error::of("font manifest: unsupported version");
  }
  auto families = root.find("families");
  if (families == root.end() || !families->is_array()) return Error::of("font manifest: families missing");
  FontManifest out;
  for (std::size_t i = 0; i < families->size(); ++i) {
    const json& f = (*families)[i];
    // Errors read like "font manifest: family 2 face 0: src missing".
    const std::string where = "font manifest: family " + std::to_string(i);
    if (!f.is_object()) return Error::of(where + " is not an object");
    auto name = f.find("family");
    auto faces = f.find("faces");
    if (name == f.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
      return Error::of(where + ": name missing");
    }
    if (faces == f.end() || !faces->is_array()) return Error::of(where + ": faces missing");
    ManifestFamily family;
    family.family = name->get<std::string>();
    for (std::size_t k = 0; k < faces->size(); ++k) {
      auto face = parseFace((*faces)[k], where + " face " + std::to_string(k));
      // One invalid face rejects the whole manifest.
      if (!face) return face.takeError();
      family.faces.push_back(std::move(face).value());
    }
    out.families.push_back(std::move(family));
  }
  return out;
}

}  // namespace orlavin::measure
