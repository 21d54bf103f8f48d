#include "host/platform/network_monitor.h"

#include <gio/gio.h>

#include "core/log/log_facility.h"

namespace orlavin::host {

namespace {

class GioNetworkWatch final : public NetworkWatch {
 public:
  explicit GioNetworkWatch(std::function<void()> online) : online_(std::move(online)) {
    monitor_ = g_network_monitor_get_default();
    available_ = g_network_monitor_get_network_available(monitor_);
    handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(&GioNetworkWatch::onChanged), this);
  }
  ~GioNetworkWatch() override { g_signal_handler_disconnect(monitor_, handler_); }

 private:
  static void onChanged(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<GioNetworkWatch*>(data);
    // "network-changed" also fires for route changes while connected; only the way back
    // from no network counts as coming online.
    const bool cameBack = available && !self->available_;
    self->available_ = available;
    if (cameBack) {
      log::info("[network] online");
      self->online_();
    }
  }

  std::function<void()> online_;
  GNetworkMonitor* monitor_ = nullptr;  // the process-wide default; not owned
  gulong handler_ = 0;
  bool available_ = true;
};

}  // namespace

std::unique_ptr<NetworkWatch> watchNetwork(std::function<void()> online) {
  return std::make_unique<GioNetworkWatch>(std::move(online));
}

}  // namespace orlavin::host
