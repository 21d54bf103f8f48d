/*
 * Computes the content hash as MD5 over UTF-8 bytes using GLib's checksum. UTF-16 text is first
 * encoded to UTF-8, so both entry points give the same digest for the same text.
 */
#include "core/formats/content_hash.h"

#include <glib.h>

#include "core/formats/utf.h"

namespace orlavin {

std::string md5HexUtf8(std::string_view utf8) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  // GLib takes gssize lengths; feed long texts in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  // Each piece is at most 2^30 bytes, which fits a gssize even where it is 32 bits. An empty input
  // skips the loop and yields the digest of no bytes.
  for (std::size_t at = 0; at < utf8.size(); at += kPiece) {
    auto piece = utf8.substr(at, kPiece);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(piece.data()), static_cast<gssize>(piece.size()));
  }
  // The string returned belongs to the checksum, so it is copied into hex before the checksum is
  // freed.
  std::string hex = g_checksum_get_string(checksum);  // lower-case
  g_checksum_free(checksum);
  return hex;
}

std::string md5Hex(std::u16string_view text) { return md5HexUtf8(formats::encodeUtf8(text)); }

}  // namespace orlavin
