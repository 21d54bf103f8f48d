/*
 * Builds the whole CSV in one string. It writes a byte-order mark and the header, then for each
 * row a line feed before four quoted fields, so the text never ends in a line feed.
 */
#include "core/study/vocabulary_csv.h"

namespace orlavin::study {

namespace {

void appendField(std::string& out, const std::optional<std::string>& value) {
  out += '"';
  if (value && !value->empty()) {
    const char first = value->front();
    // Only the first byte is checked, and the apostrophe goes inside the quotes: +1 becomes "'+1".
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') out += '\'';
    for (char c : *value) {
      if (c == '"') out += '"';
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string buildVocabularyCsv(const std::vector<VocabularyCsvRow>& rows) {
  std::string out = "\xEF\xBB\xBF" "Word,Base Form,Meaning,Chapter";
  for (const auto& row : rows) {
    out += '\n';
    appendField(out, row.word);
    out += ',';
    appendField(out, row.baseForm);
    out += ',';
    appendField(out, row.meaning);
    out += ',';
    appendField(out, row.chapter);
  }
  return out;
}

}  // namespace orlavin::study
