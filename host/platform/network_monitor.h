#pragma once
// The platform's network state (GIO's network monitor on Linux): `online` is called on the
// GTK main thread each time the network becomes available after being unavailable. Watching
// ends when the returned object is destroyed, which must happen on the GTK main thread.

#include <functional>
#include <memory>

namespace orlavin::host {

class NetworkWatch {
 public:
  virtual ~NetworkWatch() = default;
};

std::unique_ptr<NetworkWatch> watchNetwork(std::function<void()> online);

}  // namespace orlavin::host
