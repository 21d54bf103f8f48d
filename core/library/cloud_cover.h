#pragma once
// The cover of a book stored in the cloud. It needs the user's session, which the page never
// holds, so the core fetches it and the host serves the bytes on the application's scheme.
//
// Threading: the core loop.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "core/net/http_client.h"

namespace orlavin::library {

struct CloudCover {
  std::string mime;   // "image/…", as the cloud labelled it
  std::string bytes;
};

// The cover of `bookId`, or nothing: when the cloud has none, answers with something other
// than an image, or cannot be reached. Only a plain book id (letters, digits, "-" and "_", at
// most 100) makes up the cloud path, and a book kept only on this device ("local_…") is never
// asked for.
asio::awaitable<std::optional<CloudCover>> fetchCloudCover(net::HttpClient& http, std::string bookId);

}  // namespace orlavin::library
