/*
 * Provides the "orlavin" FTS5 tokenizer for a SQLite connection, with the book's language stored
 * as the tokenizer's context. Each FTS5 table creates its own instance, in forward or tolerant
 * mode, and every tokenize call decodes the UTF-8 input to UTF-16 while keeping each unit's byte
 * offset. The text is then split into words by SearchTokenizer, and each word is emitted in UTF-8
 * with its byte range. When a tolerant instance indexes a document, each word's typo variants are
 * also emitted at the same position, so a query word can match a stored variant.
 */
#include "core/search/fts5_tokenizer.h"

#include <cstring>
#include <memory>
#include <vector>

#include <sqlite3.h>

#include "core/search/search_tokens.h"
#include "core/text/text_chars.h"

namespace orlavin::search {

namespace {

struct TokenizerContext {
  std::string language;
};

struct TokenizerInstance {
  explicit TokenizerInstance(const std::string& language, bool tolerant) : words(language), tolerant(tolerant) {}
  SearchTokenizer words;
  bool tolerant;
  std::u16string text;
  std::vector<int> byteAt;  // byte offset in the UTF-8 input of every UTF-16 unit, plus the end
};

// UTF-8 to UTF-16 keeping the byte offset of each unit; malformed bytes become U+FFFD.
void decode(const char* p, int n, std::u16string& out, std::vector<int>& byteAt) {
  out.clear();
  byteAt.clear();
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  int i = 0;
  while (i < n) {
    const int start = i;
    char32_t c = s[i];
    // The lead byte gives the sequence length: 0 for a continuation byte or an invalid lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // An invalid lead or a sequence cut off by the end of the input becomes one U+FFFD and
    // consumes one byte.
    if (len == 0 || i + len > n) {
      c = 0xFFFD;
      len = 1;
    } else if (len > 1) {
      // Keeps only the payload bits of the lead byte; for a two-byte lead, 0xFF >> 3 keeps 5 bits.
      c &= (0xFFu >> (len + 1));
      for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          c = 0xFFFD;
          // Consumes only the bytes read so far, so the byte that broke the sequence is read again
          // as a new lead.
          len = k;
          break;
        }
        c = (c << 6) | (s[i + k] & 0x3F);
      }
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    }
    i += len;
    // Code points above the BMP take two UTF-16 units, and both record the same start byte so that
    // a token boundary between them still maps into the input.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      byteAt.push_back(start);
      byteAt.push_back(start);
    } else {
      out += static_cast<char16_t>(c);
      byteAt.push_back(start);
    }
  }
  // A final entry equal to the input length lets a token ending at the text's end map to a byte
  // offset.
  byteAt.push_back(n);
}

int xCreate(void* context, const char** argv, int argc, Fts5Tokenizer** out) {
  const auto* ctx = static_cast<const TokenizerContext*>(context);
  bool tolerant = false;
  // At most one argument is accepted, and it must be "forward" or "tolerant"; no argument means
  // forward.
  if (argc > 1) return SQLITE_ERROR;
  if (argc == 1) {
    if (std::strcmp(argv[0], "tolerant") == 0) tolerant = true;
    else if (std::strcmp(argv[0], "forward") != 0) return SQLITE_ERROR;
  }
  try {
    *out = reinterpret_cast<Fts5Tokenizer*>(new TokenizerInstance(ctx->language, tolerant));
  } catch (...) {
    return SQLITE_NOMEM;
  }
  return SQLITE_OK;
}

void xDelete(Fts5Tokenizer* tokenizer) { delete reinterpret_cast<TokenizerInstance*>(tokenizer); }

int xTokenize(Fts5Tokenizer* tokenizer, void* ctx, int flags, const char* input, int length,
              int (*emit)(void*, int, const char*, int, int, int)) {
  auto* self = reinterpret_cast<TokenizerInstance*>(tokenizer);
  try {
    decode(input, length, self->text, self->byteAt);
    // Variants are added only when a document is tokenized, never a query, so a typed query word
    // is looked up as itself among the stored variants.
    const bool withVariants = self->tolerant && (flags & FTS5_TOKENIZE_DOCUMENT) != 0;
    for (const SearchToken& token : self->words.tokens(self->text)) {
      const int start = self->byteAt[static_cast<std::size_t>(token.start)];
      const int end = self->byteAt[static_cast<std::size_t>(token.end)];
      const std::string utf8 = text::toUtf8(token.text);
      int rc = emit(ctx, 0, utf8.data(), static_cast<int>(utf8.size()), start, end);
      // A non-OK code from FTS5 stops tokenizing and is passed back unchanged.
      if (rc != SQLITE_OK) return rc;
      if (!withVariants) continue;
      for (const std::u16string& variant : typoVariants(token.text)) {
        const std::string v = text::toUtf8(variant);
        // A colocated token takes the same position as the word, so token positions and proximity
        // stay those of the original text.
        rc = emit(ctx, FTS5_TOKEN_COLOCATED, v.data(), static_cast<int>(v.size()), start, end);
        if (rc != SQLITE_OK) return rc;
      }
    }
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (...) {
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

}  // namespace

fts5_api* fts5ApiOf(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  // Binding a pointer typed "fts5_api_ptr" to this query is how FTS5 hands out its API. If prepare
  // fails, the function returns null.
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

bool registerSearchTokenizer(sqlite3* db, const std::string& language) {
  fts5_api* api = fts5ApiOf(db);
  // Refuses a connection without FTS5 or whose API is older than version 2.
  if (!api || api->iVersion < 2) return false;
  fts5_tokenizer tokenizer{&xCreate, &xDelete, &xTokenize};
  auto* context = new TokenizerContext{language};
  // On success, SQLite owns the context and frees it through the given destructor. On failure,
  // this function frees it.
  const int rc = api->xCreateTokenizer(api, "orlavin", context, &tokenizer,
                                       [](void* p) { delete static_cast<TokenizerContext*>(p); });
  if (rc != SQLITE_OK) {
    delete context;
    return false;
  }
  return true;
}

}  // namespace orlavin::search
