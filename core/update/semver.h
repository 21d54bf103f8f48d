#pragma once
// Semantic versions ("1.4.0", "2.0.0-rc.1+build.7") and their precedence, which decides whether
// an update is newer than the running build.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlavin::update {

struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // kept, but never part of precedence

  // Precedence: major, minor and patch numerically; a pre-release sorts before its release;
  // pre-release identifiers compare one by one, numeric ones as numbers and below any
  // alphanumeric one, and a longer list wins when all shared identifiers are equal.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// Strict parse: three numbers without leading zeros, optional "-pre" and "+build". Nothing
// for any other text (a leading "v" included).
std::optional<SemVer> parseSemVer(std::string_view text);

}  // namespace orlavin::update
