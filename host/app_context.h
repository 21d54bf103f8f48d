#pragma once
// The application context built once per start on its own thread: the configuration, the
// embedded resources and the window icon. Which commands the page may call is the core's
// dispatcher's business (core/bridge/dispatcher.h), checked there only.

#include <functional>
#include <string>

#include "host/resources/resource_table.h"

namespace orlavin::host {

struct AppContext {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string cloudOrigin;
  ResourceTable resources;
  std::string iconPng;
};

// Throws on a damaged build (no entry page, unreadable icon).
AppContext buildAppContext(const ResourceTable& resources, std::string cloudOrigin);

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Aborts with
// "unable to create thread with 8MiB stack" when the thread cannot be created; when `build`
// throws, writes "generated application context panicked during creation" to standard
// error and exits with status 101.
AppContext buildOnContextThread(const std::function<AppContext()>& build);

}  // namespace orlavin::host
