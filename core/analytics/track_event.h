#pragma once
// trackEvent: wraps an asynchronous operation so that calling it sends its usage events and
// still returns the operation's own result or failure unchanged.
//
//   1. `startEvent`, when set, is sent with `startProps(args)`;
//   2. the operation runs;
//   3. on failure `failEvent`, when set, is sent with `failProps(args, failure)`, and the
//      failure is passed on;
//   4. on success `identifyAs(args, result)`, when set, names the user (nothing: nobody), then
//      `type` is sent with `props(args, result)`.
//
// A property function that throws is reported ("[analytics] startProps threw", "failProps
// threw", "props threw", "identifyAs threw"): its event goes out without properties, and a
// failed identifyAs identifies nobody. Every type given must be one of analyticsEvents();
// another throws AnalyticsError at once, when the wrapper is made.
//
// Threading: the core loop. The service must outlive every call of the wrapper.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <asio/awaitable.hpp>

#include "core/analytics/analytics_events.h"
#include "core/analytics/analytics_service.h"
#include "core/base/result.h"

namespace orlavin::analytics {

template <class Args, class T>
struct TrackOptions {
  std::function<nlohmann::json(const Args&, const T&)> props;
  const AnalyticsType* startEvent = nullptr;
  std::function<nlohmann::json(const Args&)> startProps;
  const AnalyticsType* failEvent = nullptr;
  std::function<nlohmann::json(const Args&, const Error&)> failProps;
  std::function<std::optional<std::string>(const Args&, const T&)> identifyAs;
};

template <class Args, class T>
class TrackedOperation {
 public:
  using Operation = std::function<asio::awaitable<Result<T>>(Args)>;

  TrackedOperation(AnalyticsService& service, const AnalyticsType& type, TrackOptions<Args, T> options,
                   Operation operation)
      : state_(std::make_shared<const State>(State{service, type, std::move(options), std::move(operation)})) {}

  // `args` is copied for the property functions before the operation takes it.
  asio::awaitable<Result<T>> operator()(Args args) const { return run(state_, std::move(args)); }

 private:
  struct State {
    AnalyticsService& service;
    const AnalyticsType& type;
    TrackOptions<Args, T> options;
    Operation operation;
  };

  // Runs `fn`; on a throw reports `what` and answers an empty object.
  template <class Fn>
  static nlohmann::json guarded(AnalyticsService& service, const char* what, Fn&& fn) {
    try {
      return fn();
    } catch (...) {
      service.reportWarning(what);
      return nlohmann::json::object();
    }
  }

  static asio::awaitable<Result<T>> run(std::shared_ptr<const State> state, Args args) {
    AnalyticsService& service = state->service;
    const auto& o = state->options;
    if (o.startEvent) {
      nlohmann::json properties = o.startProps ? guarded(service, "[analytics] startProps threw",
                                                         [&] { return o.startProps(args); })
                                               : nlohmann::json::object();
      service.track(*o.startEvent, std::move(properties));
    }
    Args given = args;
    auto running = state->operation(std::move(given));
    Result<T> result = co_await std::move(running);
    if (!result.ok()) {
      if (o.failEvent) {
        nlohmann::json properties = o.failProps ? guarded(service, "[analytics] failProps threw",
                                                          [&] { return o.failProps(args, result.error()); })
                                                : nlohmann::json::object();
        service.track(*o.failEvent, std::move(properties));
      }
      co_return result;
    }
    if (o.identifyAs) {
      std::optional<std::string> user;
      try {
        user = o.identifyAs(args, *result);
      } catch (...) {
        service.reportWarning("[analytics] identifyAs threw");
        user.reset();
      }
      service.identify(std::move(user));
    }
    nlohmann::json properties = o.props ? guarded(service, "[analytics] props threw", [&] { return o.props(args, *result); })
                                        : nlohmann::json::object();
    service.track(state->type, std::move(properties));
    co_return result;
  }

  std::shared_ptr<const State> state_;
};

// Throws AnalyticsError "AnalyticsType '«name»' not registered — add it to analytics_events.h"
// for a type (success, start or fail) that is not one of analyticsEvents().
void requireRegistered(const AnalyticsType& type);

template <class Args, class T>
TrackedOperation<Args, T> trackEvent(AnalyticsService& service, const AnalyticsType& type, TrackOptions<Args, T> options,
                                     typename TrackedOperation<Args, T>::Operation operation) {
  requireRegistered(type);
  if (options.startEvent) requireRegistered(*options.startEvent);
  if (options.failEvent) requireRegistered(*options.failEvent);
  return TrackedOperation<Args, T>(service, type, std::move(options), std::move(operation));
}

}  // namespace orlavin::analytics
