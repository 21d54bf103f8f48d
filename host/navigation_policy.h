#pragma once
// Which addresses the window may show. Only the application's own pages run in the web view:
// they alone get the bridge and the core's events. A web or mail link the user follows opens
// in the desktop's browser or mail client; every other address (file:, data:, javascript:,
// another host on our scheme, a second window) is refused.
//
// Pure functions of the address, so the rules are tested without a window; host/gtk applies
// them in the web view's decide-policy handler, to script messages and to events.

#include <string>
#include <string_view>

namespace orlavin::host {

// "orlavin://localhost/…": the scheme and host exactly, with no user part and no port.
bool isOwnPage(std::string_view uri);

enum class NavigationRequest {
  InWindow,   // the main frame or a frame inside the page
  NewWindow,  // window.open, target="_blank"
};

enum class NavigationVerdict {
  Allow,        // load it in the web view
  OpenOutside,  // refuse here; hand http(s) and mailto: to the desktop when the user asked for it
  Refuse,       // refuse, nothing else
};

NavigationVerdict navigationVerdict(std::string_view uri, NavigationRequest request);

// The address as a log line shows it: cut at its query or fragment, so a reset link's secret
// or a search term never reaches a log; an address that is all content (data:, javascript:)
// shows only its scheme; at most 200 bytes.
std::string addressForLog(std::string_view uri);

// The Content-Security-Policy of the application's pages: scripts, styles, fonts and fetches
// from our own scheme; inline styles (React writes style attributes); images also from data:,
// blob: and https: (catalogue covers, background textures); no frames, objects, base or form
// targets.
extern const char* const kPageContentSecurityPolicy;

// What a served cover image carries, whatever its bytes: it can never act as a document.
extern const char* const kCoverContentSecurityPolicy;

// The content type of a raster image (JPEG, PNG, GIF, WebP) from its first bytes; empty for
// anything else, which is then not served as a cover.
std::string rasterImageType(std::string_view bytes);

}  // namespace orlavin::host
