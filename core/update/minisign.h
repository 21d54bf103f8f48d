#pragma once
// minisign public keys and signatures, checked with libsodium.
//
// A public key is "Ed" ‖ key id (8 bytes) ‖ Ed25519 key (32 bytes), base64 on the key line of
// a two-line file. A signature file has four lines: an untrusted comment, base64 of
// algorithm ‖ key id ‖ signature (64 bytes), "trusted comment: …", and base64 of the global
// signature over signature ‖ trusted comment. Algorithm "ED" signs the BLAKE2b-512 hash of the
// file; the older "Ed" signs the file itself. Both are accepted, as minisign itself does: the
// key, the key id and the global signature are checked the same way for either.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace orlavin::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> globalSignature{};
};

// The key as the build setting carries it: the base64 of the whole two-line public-key file
// (what `base64 -w0 key.pub` prints), or the key line alone ("RW…").
Result<MinisignPublicKey> parsePublicKey(std::string_view text);

// The signature as an update manifest carries it: the four-line signature file, or the base64
// of that file.
Result<MinisignSignature> parseSignature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hex digits, most significant byte first.
std::string keyIdText(const std::array<std::uint8_t, 8>& keyId);

// Checks `data` against the signature: the key ids match, the signature over the data (or its
// BLAKE2b-512 hash) verifies, and so does the global signature over the trusted comment.
Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data);

}  // namespace orlavin::update
