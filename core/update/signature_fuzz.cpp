// Fuzz target for the minisign readers: signatures and public keys in either of their forms.
// A parsed signature's check against a parsed key never crashes, whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto signature = parseSignature(text);
  auto key = parsePublicKey(text);
  if (signature.ok()) {
    MinisignPublicKey any;
    any.keyId = signature->keyId;
    (void)verify(key.ok() ? *key : any, *signature, text);
  }
  return 0;
}
