#pragma once
// Where a password-reset link may point. The link carries the reset secret, so its address is
// either the configured reset page or one under a configured prefix, compared on the parsed
// scheme, host and port — never on text, where "http://localhost:@attacker.example/" starts
// with "http://localhost".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace orlavin::cloud {

struct UrlParts {
  std::string scheme;        // lower case
  std::string host;          // lower case; an IPv6 address keeps its brackets
  std::optional<int> port;   // as written; absent when the address names none
  std::string path;          // "/" when the address has none
  std::string rest;          // "?query#fragment" as written
};

// A hierarchical address "scheme://host[:port][/path][?query][#fragment]". Nothing when it has
// a user part ("user@"), a backslash, white space or control characters, an empty host or a
// port that is not a number from 1 to 65535.
std::optional<UrlParts> parseUrl(std::string_view url);

// Checks a configured prefix: it must parse, and an http or https prefix must name its port
// (a loopback prefix for any port would let any local process receive reset secrets).
Result<void> validateResetPrefix(const std::string& prefix);

// True when `url` lies under one of the prefixes: same scheme, host and port, and its path
// begins with the prefix's path at a segment boundary. Paths with "." or ".." segments (also
// percent-encoded) never match.
bool redirectAllowed(const std::vector<std::string>& prefixes, std::string_view url);

}  // namespace orlavin::cloud
