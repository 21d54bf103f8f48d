// Fuzz target: the note texts that come from the cloud or the user — creation times, passages
// quoted on the share card — over arbitrary bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/utf16.h>

#include "core/log/log_facility.h"
#include "core/study/note_ops.h"
#include "core/text/text_chars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orlavin;
  static const bool quiet = log::Facility::instance().configure({log::Level::Error, false, std::nullopt});
  (void)quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  (void)study::parseIsoMillis(bytes);
  const std::string date = study::shareCardDate(bytes, "UTC");
  if (!date.empty() && date.size() < 10) std::abort();

  study::Note note;
  note.id = bytes;
  note.createdAt = bytes;
  note.updatedAt = bytes;
  note.startOffset = size > 0 ? static_cast<int>(data[0]) - 8 : 0;
  const study::Note notes[] = {note};
  for (const auto& group : study::groupNotesByTime(notes, "de", "Asia/Tokyo")) {
    if (group.notes.size() != 1) std::abort();
  }
  if (study::shareCardFileName(bytes).find('/') != std::string::npos) std::abort();

  const std::u16string passage = text::fromUtf8(bytes);
  const std::u16string quote = study::cutShareQuote(passage, 16);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < quote.size(); ++chars) U16_FWD_1(quote.data(), i, quote.size());
  // Capitals may spell a letter with more than one (ß → SS): the bound allows for it.
  if (chars > 3 * 16 + 1) std::abort();

  int page = 0;
  std::memcpy(&page, data, std::min(size, sizeof page));
  const std::string numeral = study::romanPageNumeral(page);
  if (numeral.empty() || numeral.find_first_not_of("MDCLXVI") != std::string::npos) std::abort();
  return 0;
}
