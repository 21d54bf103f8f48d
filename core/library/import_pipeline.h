#pragma once
// The two import pipelines: a book file parsed, its language detected, its table of contents
// resolved and its content hashed on this device, then created in the cloud library
// (`uploadFile`) or stored on this device only (`uploadLocalOnly`). Neither compiles
// sentences; that happens when the book is first opened.
//
// Progress is reported in this order: 5 (before parsing), 30 (parsed), 60 (language and
// table of contents resolved), 90 (hashed, about to store), 100 (done).
//
// Threading: call from the core loop. Parsing, detection and hashing run on a thread of their
// own; the progress callback and the result arrive on the caller's executor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>

#include "core/base/result.h"
#include "core/formats/upload_validation.h"
#include "core/library/library_backend.h"

namespace orlavin::library {

struct ImportFile {
  std::string name;            // the file's own name: its extension picks the parser
  std::uint64_t sizeBytes = 0;
  // A file the host granted (chosen or dropped by the user), or bytes already in memory.
  std::variant<std::filesystem::path, std::string> source;
  // What a catalogue record already says about the book; used in place of the title rule and
  // of the file's (absent) author.
  std::optional<std::string> knownTitle;
  std::optional<std::string> knownAuthor;
};

using ProgressFn = std::function<void(int percent)>;

// Failures carry the message the dialog shows: 413 for a file over 100 MiB (before anything
// else), the parser's message, "Upload failed" for empty text or a reply without `book.id`,
// the cloud's `error` text or "Upload failed (status)" with the status for a refusal (409 is a
// duplicate). The result is the new book's identifier.
// The file kind an upload reports: the extension in lower case without its dot, or "unknown".
std::string uploadFormat(std::string_view fileName);

asio::awaitable<Result<std::string>> uploadFile(LibraryBackend& backend, ImportFile file, ProgressFn progress,
                                                Translate translate);

// The same steps, then the book stored through `createLocalOnlyBook` for the signed-in user
// ("uploadLocalOnly: not authenticated" without one). No cover is kept. Neither pipeline sends
// usage events: the import command wraps the cloud one (core/app/library_commands.cpp).
asio::awaitable<Result<std::string>> uploadLocalOnly(LibraryBackend& backend, ImportFile file, ProgressFn progress,
                                                     Translate translate);

}  // namespace orlavin::library
