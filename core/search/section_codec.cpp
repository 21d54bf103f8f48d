/*
 * Encodes SQLite result rows as text and decodes them back for rebinding. appendRow writes one
 * line per row of tab-separated fields, each a one-letter type tag followed by its value, with
 * text and blobs in standard base64. decodeRows splits the lines back into typed fields, and
 * bindRow binds a row's fields to a statement's parameters in order.
 */
#include "core/search/section_codec.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include <sodium.h>
#include <sqlite3.h>

namespace orlavin::search {

namespace {

void appendBase64(std::string& out, const void* data, std::size_t size) {
  // libsodium's encoded length counts a terminating NUL, which is why the string grows by cap and
  // then shrinks by one.
  const std::size_t cap = sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL);
  const std::size_t at = out.size();
  out.resize(at + cap);
  sodium_bin2base64(out.data() + at, cap, static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(at + cap - 1);  // without the terminating NUL
}

bool decodeBase64(std::string_view in, std::string& out) {
  // Four base64 characters give at most three bytes; the extra three leave room for an unpadded
  // tail, and the size is cut afterwards to what was decoded.
  out.resize(in.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Decoding must consume the whole input: trailing characters that libsodium stops at make the
  // field malformed.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(), in.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != in.data() + in.size()) {
    return false;
  }
  out.resize(length);
  return true;
}

bool decodeField(std::string_view field, SqlField& value) {
  if (field.empty()) return false;
  const char tag = field.front();
  const std::string body(field.substr(1));
  switch (tag) {
    case 'n':
      value = std::monostate{};
      // A null field carries nothing after its tag, so 'nx' is rejected.
      return body.empty();
    case 'i': {
      if (body.empty()) return false;
      char* end = nullptr;
      errno = 0;
      const long long v = std::strtoll(body.c_str(), &end, 10);
      // errno catches overflow beyond long long, and end catches trailing text or a lone sign.
      if (errno != 0 || end != body.c_str() + body.size()) return false;
      value = static_cast<std::int64_t>(v);
      return true;
    }
    case 'f': {
      if (body.empty()) return false;
      char* end = nullptr;
      // strtod reads the hexadecimal %a form that appendRow writes, so the double comes back with
      // the same value.
      const double v = std::strtod(body.c_str(), &end);
      if (end != body.c_str() + body.size()) return false;
      value = v;
      return true;
    }
    case 't': {
      std::string text;
      if (!decodeBase64(body, text)) return false;
      value = std::move(text);
      return true;
    }
    case 'b': {
      Blob blob;
      if (!decodeBase64(body, blob.bytes)) return false;
      value = std::move(blob);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void appendRow(std::string& out, sqlite3_stmt* row) {
  const int columns = sqlite3_column_count(row);
  for (int c = 0; c < columns; ++c) {
    if (c > 0) out += '\t';
    switch (sqlite3_column_type(row, c)) {
      case SQLITE_NULL: out += 'n'; break;
      case SQLITE_INTEGER: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "i%" PRId64, static_cast<std::int64_t>(sqlite3_column_int64(row, c)));
        out += buf;
        break;
      }
      case SQLITE_FLOAT: {
        char buf[64];
        // %a writes the double in hexadecimal, which keeps every bit of its value.
        std::snprintf(buf, sizeof buf, "f%a", sqlite3_column_double(row, c));
        out += buf;
        break;
      }
      case SQLITE_TEXT: {
        const void* p = sqlite3_column_text(row, c);
        out += 't';
        appendBase64(out, p, static_cast<std::size_t>(sqlite3_column_bytes(row, c)));
        break;
      }
      // Any type other than null, integer, float or text is written as a blob.
      default: {
        const void* p = sqlite3_column_blob(row, c);
        out += 'b';
        appendBase64(out, p, static_cast<std::size_t>(sqlite3_column_bytes(row, c)));
        break;
      }
    }
  }
  out += '\n';
}

Result<std::vector<SqlRow>> decodeRows(std::string_view section) {
  std::vector<SqlRow> rows;
  int lineNumber = 0;
  while (!section.empty()) {
    ++lineNumber;
    const std::size_t eol = section.find('\n');
    std::string_view line = section.substr(0, eol);
    // A final newline leaves an empty rest, which ends the loop without an empty row. An empty
    // field anywhere, such as an empty middle line or two tabs in a row, fails the whole section
    // with its line number.
    section = eol == std::string_view::npos ? std::string_view() : section.substr(eol + 1);
    SqlRow row;
    for (;;) {
      const std::size_t tab = line.find('\t');
      SqlField field;
      if (!decodeField(line.substr(0, tab), field)) {
        return Error::of("malformed field on line " + std::to_string(lineNumber));
      }
      row.push_back(std::move(field));
      if (tab == std::string_view::npos) break;
      line = line.substr(tab + 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void bindRow(sqlite3_stmt* stmt, const SqlRow& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    // SQLite parameters are 1-based, so field i binds parameter i + 1.
    const int p = static_cast<int>(i) + 1;
    const SqlField& f = row[i];
    if (const auto* v = std::get_if<std::int64_t>(&f)) sqlite3_bind_int64(stmt, p, *v);
    else if (const auto* d = std::get_if<double>(&f)) sqlite3_bind_double(stmt, p, *d);
    else if (const auto* t = std::get_if<std::string>(&f))
      sqlite3_bind_text64(stmt, p, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (const auto* b = std::get_if<Blob>(&f))
      sqlite3_bind_blob64(stmt, p, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
    else sqlite3_bind_null(stmt, p);
  }
}

}  // namespace orlavin::search
