/*
 * Converts the text pipeline's records to JSON through nlohmann's to_json and from_json hooks,
 * which argument-dependent lookup finds when a record is assigned to or read from a json value.
 * Only BookTocEntry can be read back; the other records are write-only.
 */
#include "core/text/text_json.h"

#include "core/text/text_chars.h"

namespace orlavin::text {

void to_json(nlohmann::json& j, const BookTocEntry& e) {
  j = nlohmann::json{{"level", e.level}, {"title", e.title}};
  // An absent offset leaves the key out rather than writing null.
  if (e.charOffset) j["charOffset"] = *e.charOffset;
}

void from_json(const nlohmann::json& j, BookTocEntry& e) {
  e.level = j.at("level").get<int>();
  e.title = j.at("title").get<std::string>();
  auto offset = j.find("charOffset");
  // A missing key and an explicit null both clear the offset, so a reused entry never keeps a
  // stale value.
  if (offset != j.end() && !offset->is_null()) e.charOffset = offset->get<std::int64_t>();
  else e.charOffset.reset();
}

void to_json(nlohmann::json& j, const TocEntry& e) {
  j = nlohmann::json{{"title", e.title}, {"level", e.level}, {"sentenceIndex", e.sentenceIndex}};
}

void to_json(nlohmann::json& j, const CompileProgress& p) {
  // The stage goes out as its name from compileStageName, not as a number.
  j = nlohmann::json{{"stage", compileStageName(p.stage)}, {"done", p.done}, {"total", p.total}, {"percent", p.percent}};
}

void to_json(nlohmann::json& j, const CachedSentence& s) {
  // Text fields go out as UTF-8 through toUtf8, while the offsets and displayToRaw stay integers
  // as stored.
  j = nlohmann::json{{"contentHash", s.contentHash},
                     {"sentenceIdx", s.sentenceIdx},
                     {"paragraphIdx", s.paragraphIdx},
                     {"isChapterHeading", s.isChapterHeading},
                     {"rawStart", s.rawStart},
                     {"rawText", toUtf8(s.rawText)},
                     {"displayStart", s.displayStart},
                     {"displayText", toUtf8(s.displayText)},
                     {"displayToRaw", s.displayToRaw},
                     {"pageNumber", s.pageNumber}};
}

}  // namespace orlavin::text
