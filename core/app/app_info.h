#pragma once
// The application's fixed configuration.

#include <string_view>

namespace orlavin {

inline constexpr std::string_view kAppName = "Orlavin";
inline constexpr std::string_view kAppVersion = "0.2.1";
inline constexpr std::string_view kAppIdentifier = "com.orlavinread.desktop";

}  // namespace orlavin
