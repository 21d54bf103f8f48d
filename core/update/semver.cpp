/*
 * Parses strict semantic-version strings and orders them by precedence. parseSemVer removes
 * "+build" at the first '+', then "-pre" at the first remaining '-', and splits what is left into
 * exactly three numbers. identifiers() checks the dot-separated parts of both suffixes. Comparison
 * runs through major, minor and patch, then the pre-release lists. compareIdentifier orders
 * digit-only identifiers by length and then by text.
 */
#include "core/update/semver.h"

#include <algorithm>
#include <charconv>

namespace orlavin::update {

namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<unsigned long long> numberPart(std::string_view s) {
  // Leading zeros are refused: "0" is accepted, but "01" is not.
  if (!isDigits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  unsigned long long value = 0;
  // from_chars reports out of range above the largest unsigned long long, so a 20-digit major like
  // 99999999999999999999 gives nothing.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Splits on '.', refusing empty identifiers and characters outside [0-9A-Za-z-].
std::optional<std::vector<std::string>> identifiers(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part refuses "a..b", a trailing dot, and an empty suffix such as the one in
    // "1.2.3-".
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (!isIdentifierChar(c)) return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::strong_ordering compareIdentifier(const std::string& a, const std::string& b) {
  const bool numA = isDigits(a), numB = isDigits(b);
  if (numA && numB) {
    // Numeric identifiers carry no leading zeros, so length orders them before the digits do.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below an alphanumeric one, so "1" is below "1a".
  if (numA != numB) return numA ? std::strong_ordering::less : std::strong_ordering::greater;
  // This is plain byte order, so upper-case letters sort before lower-case ones.
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release outranks its own pre-releases.
  if (preRelease.empty() != other.preRelease.empty())
    return preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t shared = std::min(preRelease.size(), other.preRelease.size());
  for (std::size_t i = 0; i < shared; ++i)
    if (auto c = compareIdentifier(preRelease[i], other.preRelease[i]); c != 0) return c;
  // When all shared identifiers are equal, the longer list ranks higher: "alpha" is below
  // "alpha.1".
  return preRelease.size() <=> other.preRelease.size();
}

std::optional<SemVer> parseSemVer(std::string_view text) {
  SemVer v;
  // The '+' is split off first, so a dash inside build metadata, as in "1.0.0+a-b", is not read as
  // a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifiers(text.substr(plus + 1))) return std::nullopt;
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  // Only the first dash splits, so "1.0.0-x-y" has the single pre-release identifier "x-y". In
  // "-1.2.3" the core is left empty and has no dot.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1));
    if (!pre) return std::nullopt;
    for (const auto& id : *pre)
      if (isDigits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
    v.preRelease = std::move(*pre);
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  auto major = numberPart(text.substr(0, dot1));
  auto minor = numberPart(text.substr(dot1 + 1, dot2 - dot1 - 1));
  auto patch = numberPart(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace orlavin::update
