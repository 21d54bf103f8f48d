/*
 * Gives outbox replays their own service registry whose session, storage and logger calls go to
 * the main registry's providers at the time of each call. Navigation and theme changes are
 * dropped, and the session callbacks do nothing. The API origin and source are copied once in the
 * constructor, so later changes to them in `main` are not seen by an existing ReplayClient. The
 * HttpClient is bound to this private registry.
 */
#include "core/sync/replay_client.h"

namespace orlavin::sync {

namespace {

class ForwardingSession final : public SessionProvider {
 public:
  explicit ForwardingSession(ServiceRegistry& main) : main_(main) {}
  // The headers are read from the main session on every request, so a replay always carries the
  // current secret.
  Headers getRequestHeaders() override { return main_.sessionProvider().getRequestHeaders(); }
  // A replay never starts or ends a session.
  void onSessionEstablished(const std::string&) override {}
  void onSessionCleared() override {}

 private:
  ServiceRegistry& main_;
};

class QuietPlatform final : public PlatformAdapter {
 public:
  explicit QuietPlatform(ServiceRegistry& main) : main_(main) {}
  std::optional<std::string> storageGet(std::string_view key) override { return main_.platform().storageGet(key); }
  void storageSet(std::string_view key, std::string_view value) override { main_.platform().storageSet(key, value); }
  void storageRemove(std::string_view key) override { main_.platform().storageRemove(key); }
  // A no-op, so a refused session during a replay cannot move the interface to the sign-in screen.
  void navigate(std::string_view) override {}
  std::string origin() const override { return main_.platform().origin(); }
  void setTheme(std::string_view) override {}

 private:
  ServiceRegistry& main_;
};

class ForwardingLogger final : public ClientLogger {
 public:
  explicit ForwardingLogger(ServiceRegistry& main) : main_(main) {}
  void log(LogLevel level, const LogRecord& record) override { main_.clientLogger().log(level, record); }
  void report(LogLevel level, const LogRecord& record, const std::optional<std::string>& url) override {
    main_.clientLogger().report(level, record, url);
  }

 private:
  ServiceRegistry& main_;
};

}  // namespace

// `http_` is built from `registry_`, which is declared before it and so is constructed first. The
// providers are set in the body, after that binding.
ReplayClient::ReplayClient(ServiceRegistry& main, net::NetworkThread& network) : http_(registry_, network) {
  registry_.setApiOrigin(main.getApiOrigin());
  registry_.setSource(main.getSource());
  registry_.setSessionProvider(std::make_shared<ForwardingSession>(main));
  registry_.setPlatformAdapter(std::make_shared<QuietPlatform>(main));
  registry_.setClientLogger(std::make_shared<ForwardingLogger>(main));
}

}  // namespace orlavin::sync
