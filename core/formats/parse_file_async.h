#pragma once
// parseFile off the core loop: the parse runs on a thread of its own and the awaiting
// coroutine resumes on its own executor with the result.

#include <asio.hpp>

#include <filesystem>

#include "core/base/result.h"
#include "core/formats/parse_result.h"

namespace orlavin {

// The awaiting coroutine's io_context must keep running until the parse completes (the
// worker holds work on it, so run() does not return early).
asio::awaitable<Result<ParseResult>> parseFileAsync(std::filesystem::path file);

}  // namespace orlavin
