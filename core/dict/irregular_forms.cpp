/*
 * Turns the compiled-in irregular-form lists into one map per language, from each form to its
 * base, and answers lookups from those maps. The maps are built on first use and kept for the
 * program's life. Their views point into the embedded texts rather than into copies.
 */
#include "core/dict/irregular_forms.h"

#include <map>
#include <span>
#include <string>
#include <unordered_map>

#include "core/base/embedded_text.h"

namespace orlavin::dict {

// Each entry pairs a language key with the text of that language's list.
std::span<const EmbeddedText> embeddedIrregularForms();  // generated

namespace {

using FormMap = std::unordered_map<std::string_view, std::string_view>;

// "base: form form …" lines; "#" starts a comment line. A form met again keeps its first base.
FormMap parseForms(std::string_view text) {
  FormMap forms;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto colon = line.find(':');
    // Lines without a colon are skipped as well as comment lines.
    if (line.starts_with('#') || colon == std::string_view::npos) continue;
    const std::string_view base = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty()) {
      const auto start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const auto blank = rest.find(' ');
      const std::string_view form = rest.substr(0, blank);
      // emplace leaves an existing key alone, so a form listed under two bases keeps the first. A
      // base listed among its own forms is skipped, so "sein" never maps to itself.
      if (form != base) forms.emplace(form, base);
      // The blank is kept here; the next pass skips it with find_first_not_of.
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank);
    }
  }
  return forms;
}

// A function-local static is initialised once, on the first call, even when several threads call
// at once.
const std::map<std::string_view, FormMap, std::less<>>& allForms() {
  // The views point into the compiled-in texts, which live as long as the program.
  static const auto forms = [] {
    std::map<std::string_view, FormMap, std::less<>> out;
    for (const auto& entry : embeddedIrregularForms()) out.emplace(entry.key, parseForms(entry.text));
    return out;
  }();
  return forms;
}

}  // namespace

std::optional<std::string_view> irregularBase(std::string_view language, std::string_view lowerCaseForm) {
  // With no hyphen, find returns npos and the whole code is kept.
  language = language.substr(0, language.find('-'));
  const auto& forms = allForms();
  const auto list = forms.find(language);
  if (list == forms.end()) return std::nullopt;
  // Forms are matched byte for byte, so "War" does not find "war".
  const auto found = list->second.find(lowerCaseForm);
  if (found == list->second.end()) return std::nullopt;
  return found->second;
}

}  // namespace orlavin::dict
