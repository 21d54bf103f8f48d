#pragma once
// The application's fixed configuration. The version is the project's (CMakeLists.txt),
// generated into app_version.h so that the window, the tool, automation and packages agree.

#include <string_view>

#include "core/app/app_version.h"

namespace orlavin {

inline constexpr std::string_view kAppName = "Orlavin";
inline constexpr std::string_view kAppIdentifier = "com.orlavinread.desktop";

}  // namespace orlavin
