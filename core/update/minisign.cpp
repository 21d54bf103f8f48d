/*
 * Reads minisign public keys and signature files into fixed-size fields and checks data against
 * them with libsodium's Ed25519. Both parsers accept either the text itself or the base64 of the
 * whole file. Every base64 field must decode completely to an exact length, and its algorithm
 * bytes are checked. verify starts libsodium once and compares the key ids first. It then checks
 * the signature over the data, or over its BLAKE2b hash, and finally the global signature over the
 * signature bytes followed by the trusted comment.
 */
#include "core/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

namespace orlavin::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// The trailing space belongs to the prefix, so the stored trusted comment begins with its first
// real character.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Four base64 lines of at most a few hundred bytes and two comments: anything far larger is not
// a signature and is refused before it is decoded.
constexpr std::size_t kMaxSignatureText = 16 * 1024;

bool sodiumReady() {
  // A function-local static runs sodium_init once and keeps the result for every later call; a
  // negative return means failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  // Every 4 base64 characters yield at most 3 bytes, plus slack. A 56-character key line gets a
  // 45-byte buffer and decodes to 42 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Requiring `end` at the end of the text refuses input on which decoding stopped early, instead
  // of accepting its decoded prefix.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  // Shrinks the buffer to the bytes actually decoded, so callers can compare sizes exactly.
  out.resize(length);
  return out;
}

// Only the line break goes: a trusted comment is signed with its spaces, trailing ones too.
std::string_view trimLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Splits on '\n', drops a '\r' before each break, and drops trailing empty lines, so a final
// newline adds no line. For example, "a\r\nb\n\n" gives {"a","b"}. Empty lines inside the text are
// kept and count toward the line total. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    out.push_back(trimLineEnd(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Only the whole input is trimmed. Lines inside it keep their spaces, which the trusted comment
// needs.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

Error badKey() { return Error::of(ErrorCode::Internal, "the updater's public key cannot be read"); }
Error badSignature() { return Error::of(ErrorCode::InvalidArgument, "the update's signature cannot be read"); }

// The 42 bytes are 2 algorithm bytes, an 8-byte key id and a 32-byte key, and only "Ed" is
// accepted.
Result<MinisignPublicKey> keyFromLine(std::string_view line) {
  auto bytes = fromBase64(line);
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return badKey();
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

Result<MinisignPublicKey> parsePublicKey(std::string_view text) {
  text = trimmed(text);
  if (text.size() > kMaxSignatureText) return badKey();
  // A key line is itself base64, so the key-line form is tried first. If its decoded length or
  // prefix does not match, the text is treated as the base64 of the whole file.
  if (auto direct = keyFromLine(text); direct.ok()) return direct;
  // The base64 of the whole file: its key line is the one that is not the comment.
  auto file = fromBase64(text);
  if (!file) return badKey();
  const std::string decoded(file->begin(), file->end());
  auto all = lines(decoded);
  // The decoded file must have exactly two lines, and the first must be the untrusted comment.
  if (all.size() != 2 || all[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) return badKey();
  return keyFromLine(all[1]);
}

Result<MinisignSignature> parseSignature(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > kMaxSignatureText) return badSignature();
  std::string decoded;
  // Text that starts with the untrusted prefix is read as the file itself; anything else must be
  // its base64.
  if (text.substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) {
    auto file = fromBase64(text);
    if (!file) return badSignature();
    decoded.assign(file->begin(), file->end());
    // `text` now views `decoded`, which stays alive for as long as the line views taken from it
    // are used.
    text = decoded;
  }
  auto all = lines(text);
  if (all.size() != 4 || all[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      all[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix)
    return badSignature();
  auto body = fromBase64(all[1]);
  auto global = fromBase64(all[3]);
  // The body is 74 bytes: 2 algorithm bytes, an 8-byte key id and a 64-byte signature. The global
  // signature is 64 bytes.
  if (!body || body->size() != 74 || !global || global->size() != 64) return badSignature();
  MinisignSignature sig;
  if ((*body)[0] != 'E') return badSignature();
  // The second algorithm byte selects the mode: "ED" is prehashed and "Ed" is legacy. Any other
  // byte is refused.
  if ((*body)[1] == 'D') sig.prehashed = true;
  else if ((*body)[1] == 'd') sig.prehashed = false;
  else return badSignature();
  std::copy_n(body->begin() + 2, 8, sig.keyId.begin());
  std::copy_n(body->begin() + 10, 64, sig.signature.begin());
  // Everything after the prefix is kept, trailing spaces included, because those bytes are what
  // the global signature covers.
  sig.trustedComment = std::string(all[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, sig.globalSignature.begin());
  return sig;
}

std::string keyIdText(const std::array<std::uint8_t, 8>& keyId) {
  // Stored little-endian; minisign prints it as one number in upper-case hexadecimal, without
  // leading zeros, so the text matches the id in its key files' comments.
  std::uint64_t id = 0;
  // Reads from the last byte to the first, so byte 7 becomes the most significant. For example,
  // bytes 01 00 00 00 00 00 00 02 give 0x0200000000000001, printed as "200000000000001".
  for (auto it = keyId.rbegin(); it != keyId.rend(); ++it) id = (id << 8) | *it;
  // This holds up to 16 hex digits plus the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(id));
  return hex;
}

Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data) {
  if (!sodiumReady()) return Error::of(ErrorCode::Internal, "the signature library could not start");
  // A key-id mismatch is reported on its own, naming both ids, before any cryptographic check.
  if (signature.keyId != key.keyId)
    return Error::of(ErrorCode::InvalidArgument, "the update was signed with key " + keyIdText(signature.keyId) +
                                                     ", not with this build's update key " + keyIdText(key.keyId));
  const Error refused = Error::of(ErrorCode::InvalidArgument, "the update's signature does not verify against the public key");
  int checked;
  if (signature.prehashed) {
    // crypto_generichash_BYTES_MAX gives the 64-byte BLAKE2b output, unkeyed here, which is what
    // the "ED" mode signs.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                          data.size(), key.key.data());
  }
  // A failed data signature and a failed global signature give the same refusal.
  if (checked != 0) return refused;
  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trustedComment;
  if (crypto_sign_verify_detached(signature.globalSignature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return refused;
  return success();
}

}  // namespace orlavin::update
