#pragma once
// Address helpers shared by the HTTP client and the cloud API: origins, paths and the two
// query encodings the cloud speaks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlavin::net {

// "scheme://host[:port]" of an absolute address, scheme and host in lower case and the
// scheme's default port left out; nothing when the text is not an absolute address.
std::optional<std::string> originOf(std::string_view url);

// Whether a session may be sent to this cloud origin: https anywhere, plain http only to this
// machine (localhost, 127.0.0.0/8, ::1), where nobody on the network can read it. Addresses
// with a user part ("http://localhost:@elsewhere") are refused.
bool isSafeCloudOrigin(std::string_view url);

// The path of a relative or absolute address, without query and fragment ("/" for an
// absolute address with an empty path).
std::string pathOf(std::string_view url);

// Percent-encodes every byte except A–Z a–z 0–9 - _ . ! ~ * ' ( ), as a URI component.
std::string encodeUriComponent(std::string_view text);

// A form-encoded query (application/x-www-form-urlencoded: space as "+", everything but
// A–Z a–z 0–9 * - . _ percent-encoded), keys in the order they were added.
class FormQuery {
 public:
  FormQuery& add(std::string_view key, std::string_view value);
  bool empty() const { return pairs_.empty(); }
  // "key=value&…" without "?".
  std::string str() const;
  // `path` followed by "?" and the query, or `path` alone when the query is empty.
  std::string appendTo(std::string path) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace orlavin::net
