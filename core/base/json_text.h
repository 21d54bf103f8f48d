#pragma once
// Turning values that may hold outside text (file names, book text, cloud and AI replies) into
// text without ever throwing. nlohmann::json's plain dump() throws on a string that is not
// valid UTF-8; thrown inside a GLib callback or a worker that ends the process. Every dump in
// the core, the host and the tools goes through dumpJson, which writes U+FFFD for each byte
// that is not part of a valid sequence.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/json.h"

namespace orlavin {

// `value` as JSON text; `indent` < 0 writes one line. Never throws.
std::string dumpJson(const nlohmann::json& value, int indent = -1);

// `text` with every byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// The name of `file` (its last component) as text a person can read: valid UTF-8, with each
// undecodable byte shown as U+FFFD. The host prefers the desktop's own display form
// (g_filename_display_name, which honours G_FILENAME_ENCODING) where it has one.
std::string displayFileName(const std::filesystem::path& file);

}  // namespace orlavin
