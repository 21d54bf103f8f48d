#pragma once
// The FTS5 tokenizer "orlavin" of the search index: search tokens of the book's language,
// in one of two modes given as the tokenizer's argument. "forward" emits each token once
// (prefix queries then match any word that begins with a query word); "tolerant" emits, for
// documents, each token followed by its typo variants at the same position, so a query word
// with a swapped or missing letter still meets the word it meant.
//
// FTS5 keeps tokenizers per connection: register on every connection before it creates or
// reads an index, a freshly deserialised one included.

#include <string>

struct sqlite3;
struct fts5_api;

namespace orlavin::search {

// The connection's FTS5 extension interface (for registering tokenizers and functions), or null
// when the connection offers no FTS5.
fts5_api* fts5ApiOf(sqlite3* db);

// False when the connection offers no FTS5.
bool registerSearchTokenizer(sqlite3* db, const std::string& language);

}  // namespace orlavin::search
