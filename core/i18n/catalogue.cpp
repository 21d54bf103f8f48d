/*
 * Parses every embedded catalogue once into a map keyed by locale and answers lookups from it.
 * getMessages accepts a locale only when it is both listed in kUiLocales and present among the
 * embedded catalogues. tWithMessages walks the dotted key one segment at a time through nested
 * JSON objects, reports the first segment that cannot be followed, and then hands the string it
 * reaches to format.
 */
#include "core/i18n/catalogue.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "core/base/embedded_text.h"

namespace orlavin::i18n {

std::span<const EmbeddedText> embeddedCatalogues();  // generated

namespace {

const std::unordered_map<std::string, nlohmann::json>& catalogues() {
  // A function-local static is initialised once, even with concurrent first callers. If parsing
  // throws, the initialisation is tried again on the next call. emplace keeps the first catalogue
  // when two embedded entries share a key.
  static const auto parsed = [] {
    std::unordered_map<std::string, nlohmann::json> map;
    for (const auto& entry : embeddedCatalogues()) map.emplace(std::string(entry.key), nlohmann::json::parse(entry.text));
    return map;
  }();
  return parsed;
}

}  // namespace

bool isUiLocale(std::string_view id) {
  return std::any_of(kUiLocales.begin(), kUiLocales.end(), [&](const UiLocale& l) { return l.id == id; });
}

const nlohmann::json& getMessages(std::string_view locale) {
  const auto& all = catalogues();
  auto it = all.find(std::string(locale));
  // Both checks are needed: a catalogue that is embedded but not listed in kUiLocales is refused
  // as well.
  if (!isUiLocale(locale) || it == all.end()) throw std::logic_error("Unknown UI locale: " + std::string(locale));
  return it->second;
}

std::string format(std::string text, const Params& params) {
  for (const auto& [name, value] : params) {
    const std::string placeholder = "{" + name + "}";
    // Only the first match is replaced, so "{a} and {a}" with a=x gives "x and {a}". Params is
    // iterated in key order, so a value inserted for "a" that contains "{b}" is then filled by b.
    auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string tWithMessages(std::string_view locale, std::string_view key, const Params& params) {
  const nlohmann::json* node = &getMessages(locale);
  std::string_view rest = key;
  while (true) {
    // With no dot left, dot is npos and substr takes the whole rest, which is the last segment.
    auto dot = rest.find('.');
    std::string part(rest.substr(0, dot));
    auto it = node->is_object() ? node->find(part) : node->end();
    // Also fails when a segment must be followed through a string. For "common.save.more", "save"
    // reaches a string, and the loop fails at "more".
    if (!node->is_object() || it == node->end())
      throw std::logic_error("Translation key \"" + std::string(key) + "\" missing in locale \"" + std::string(locale) +
                             "\" (failed at \"" + part + "\")");
    node = &*it;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // A key that stops on a section, such as "settings.section", reaches an object and fails here.
  if (!node->is_string())
    throw std::logic_error("Translation key \"" + std::string(key) + "\" in locale \"" + std::string(locale) + "\" is not a string");
  return format(node->get<std::string>(), params);
}

}  // namespace orlavin::i18n
