#pragma once
// The message catalogue: one nested record of texts per interface language, addressed by
// dotted keys ("settings.updater.title"). Every catalogue has the same keys; a text may hold
// "{name}" placeholders.
//
// Lookups fail loudly (std::logic_error) on programming errors — an unknown locale, a key that
// leaves the catalogue or ends on a section — which the shipped catalogues never trigger.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "core/base/json.h"

namespace orlavin::i18n {

struct UiLocale {
  std::string_view id;
  std::string_view label;
  std::string_view shortLabel;
};

// In the order of every language list.
inline constexpr std::array<UiLocale, 10> kUiLocales = {{
    {"en", "English", "EN"},
    {"zh", "简体中文", "简体"},
    {"zh-HK", "繁體中文", "繁體"},
    {"ja", "日本語", "JA"},
    {"ko", "한국어", "KO"},
    {"de", "Deutsch", "DE"},
    {"fr", "Français", "FR"},
    {"es", "Español", "ES"},
    {"pt", "Português", "PT"},
    {"nl", "Nederlands", "NL"},
}};

bool isUiLocale(std::string_view id);

using Params = std::map<std::string, std::string>;

// The whole catalogue of a locale.
const nlohmann::json& getMessages(std::string_view locale);

// Replaces the first occurrence of each "{name}" that has a parameter; others stay.
std::string format(std::string text, const Params& params);

std::string tWithMessages(std::string_view locale, std::string_view key, const Params& params = {});

}  // namespace orlavin::i18n
