#pragma once
// JSON forms of the text pipeline's records as they cross the bridge and the wire (camelCase
// fields, text as UTF-8, offsets in UTF-16 code units).

#include <nlohmann/json.hpp>

#include "core/text/cached_sentence.h"
#include "core/text/compile_progress.h"
#include "core/text/toc_types.h"

namespace orlavin::text {

void to_json(nlohmann::json& j, const BookTocEntry& e);    // {level, title, charOffset?}
void from_json(const nlohmann::json& j, BookTocEntry& e);  // throws nlohmann::json::exception on a bad shape
void to_json(nlohmann::json& j, const TocEntry& e);        // {title, level, sentenceIndex}
void to_json(nlohmann::json& j, const CompileProgress& p); // {stage, done, total, percent}
// Every field of the record; displayToRaw as an array of integers.
void to_json(nlohmann::json& j, const CachedSentence& s);

}  // namespace orlavin::text
