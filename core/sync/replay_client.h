#pragma once
// The HTTP client that outbox replays go through: the same cloud, session, source header and
// logger as the application's own client, but a refused session does not send the interface
// to the sign-in screen — a replay runs in the background, and only the user's own requests
// may take the user there.
//
// Threading: like HttpClient, on the core loop. `main` and `network` must outlive it.

#include "core/net/http_client.h"
#include "core/net/network_thread.h"
#include "core/registry/service_registry.h"

namespace orlavin::sync {

class ReplayClient {
 public:
  // Takes the cloud origin and source tag `main` holds now.
  ReplayClient(ServiceRegistry& main, net::NetworkThread& network);
  ReplayClient(const ReplayClient&) = delete;
  ReplayClient& operator=(const ReplayClient&) = delete;

  net::HttpClient& http() { return http_; }

 private:
  ServiceRegistry registry_;
  net::HttpClient http_;
};

}  // namespace orlavin::sync
