#pragma once
// The vocabulary export: "vocabulary.csv" as spreadsheets read it.

#include <optional>
#include <string>
#include <vector>

namespace orlavin::study {

struct VocabularyCsvRow {
  std::string word;
  std::optional<std::string> baseForm;
  std::optional<std::string> meaning;
  std::optional<std::string> chapter;  // the title of the chapter the entry stands in
};

// UTF-8 with a byte-order mark, the header line `Word,Base Form,Meaning,Chapter`, then one line
// per row: four fields, each in double quotes with inner quotes doubled, empty when absent;
// lines separated by one line feed, none after the last. A field that a spreadsheet would run
// as a formula (beginning with =, +, -, @, a tab or a carriage return) gets a leading
// apostrophe, so an exported meaning cannot run anything.
std::string buildVocabularyCsv(const std::vector<VocabularyCsvRow>& rows);

}  // namespace orlavin::study
