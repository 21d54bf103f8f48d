// The analytics machinery on its own: the type registry's two failures, the service's uid rule
// and guards, and a wrapped operation's events in order with its result or failure untouched.

#include <gtest/gtest.h>

#include <stdexcept>

#include <asio/io_context.hpp>

#include "core/analytics/analytics_events.h"
#include "core/analytics/analytics_service.h"
#include "core/analytics/interface_events.h"
#include "core/analytics/recording_client.h"
#include "core/analytics/track_event.h"
#include "core/base/run_to_end.h"
#include "core/logger/serializer.h"

namespace orlavin::analytics {
namespace {

using testing::RecordingClient;
using Sent = testing::SentEvent;

// One captured log call, split so tests can compare the message text and its structured argument
// separately.
struct Line {
  LogLevel level;
  bool report;
  std::string tag;          // the message up to its structured part
  nlohmann::json context;   // the structured argument, or null
};

// Takes the first context argument as the structured part and, when there is one, cuts the message
// at the first " {". For example, "[analytics] identify {…}" becomes "[analytics] identify". With
// no " {", substr with npos keeps the whole message.
Line lineOf(LogLevel level, bool report, const LogRecord& record) {
  nlohmann::json context = record.context && !record.context->empty() ? record.context->at(0) : nlohmann::json();
  std::string tag = record.message;
  if (!context.is_null()) tag = tag.substr(0, tag.find(" {"));
  return {level, report, tag, context};
}

// Both log and report push a line, with `report` telling them apart, so a test can tell a warning
// report from a plain log line. The report's third argument is ignored.
struct CapturingLogger : ClientLogger {
  void log(LogLevel level, const LogRecord& record) override { lines.push_back(lineOf(level, false, record)); }
  void report(LogLevel level, const LogRecord& record, const std::optional<std::string>&) override {
    lines.push_back(lineOf(level, true, record));
  }
  std::vector<Line> lines;
};

class AnalyticsTest : public ::testing::Test {
 protected:
  // The logger is installed before any service is made, so every line from a service's constructor
  // onward is captured.
  AnalyticsTest() { registry.setClientLogger(logger); }

  // The client set in the registry's slot, reached by the service made before it was set.
  void recordThroughSlot() { registry.setAnalyticsClient(std::make_shared<RecordingClient>("recorder", &sent)); }

  // Event names recorded by every RecordingClient that shares `sent`, in the order they were sent
  // across clients.
  std::vector<std::string> eventsSent() const {
    std::vector<std::string> names;
    for (const auto& s : sent) names.push_back(s.event);
    return names;
  }

  // Drives the awaitable to completion on the fixture's own io_context and returns its value.
  template <class T>
  T run(asio::awaitable<T> task) {
    return runToEnd(loop, std::move(task));
  }

  asio::io_context loop;
  ServiceRegistry registry;
  std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();
  // Each RecordingClient made by the fixture or a test appends here through a pointer.
  std::vector<Sent> sent;
};

// The registry goes by object, not name: a lookalike with the same name throws on add and has() is
// false for it, while get by name still returns the first object.
TEST(AnalyticsRegistryTest, ASecondTypeOfARegisteredNameFailsAndIsNotTheRegisteredOne) {
  AnalyticsRegistry r;
  const AnalyticsType open{"book-open"};
  // add returns the very object it was given, checked by address.
  EXPECT_EQ(&r.add(open), &open);
  const AnalyticsType lookalike{"book-open"};
  try {
    r.add(lookalike);
    FAIL() << "a second type named book-open was registered";
  } catch (const AnalyticsError& e) {
    EXPECT_STREQ(e.what(), "AnalyticsType 'book-open' already registered");
  }
  EXPECT_TRUE(r.has(open));
  EXPECT_FALSE(r.has(lookalike));
  EXPECT_EQ(r.get("book-open"), &open);
  EXPECT_EQ(r.get("book-close"), nullptr);
}

// Pins the count and the positions 0, 2, 18 and last, so reordering or inserting an event in the
// application's list fails here.
TEST(AnalyticsRegistryTest, TheApplicationsEventsAreRegisteredOnceInTheirOrder) {
  const auto& list = analyticsEvents().list();
  ASSERT_EQ(list.size(), 23u);
  EXPECT_EQ(list.front(), &events::kSignupComplete);
  EXPECT_EQ(list[2]->name, "upload-start");
  EXPECT_EQ(list[18], &events::kCatalogCoverResolved);
  EXPECT_EQ(list.back()->name, "account-delete");
}

// A service made before recordThroughSlot first sees "noop" and then "recorder" without
// registering again, because it reaches the client through the slot.
TEST_F(AnalyticsTest, TheSlotsClientIsRegisteredAndAUserIsAddedOnlyWhereNoUidIsGiven) {
  AnalyticsService service(registry);
  EXPECT_EQ(service.registered(), (std::vector<std::string>{"noop"}));
  recordThroughSlot();
  EXPECT_EQ(service.registered(), (std::vector<std::string>{"recorder"}));

  // With nobody identified, the default empty object is sent unchanged.
  service.track(events::kTocOpen);  // nobody known: nothing added
  service.identify("u-1");
  service.track(events::kBookOpen, {{"language", "de"}});
  // A uid given by the caller wins over the identified user.
  service.track(events::kHomeTabSwitch, {{"tab", "notes"}, {"uid", "given"}});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].properties, nlohmann::json::object());
  EXPECT_EQ(sent[1].properties, (nlohmann::json{{"language", "de"}, {"uid", "u-1"}}));
  EXPECT_EQ(sent[2].properties, (nlohmann::json{{"tab", "notes"}, {"uid", "given"}}));

  service.identify(std::nullopt);
  // track itself writes no log line here, so the only lines are from the two identify calls.
  ASSERT_EQ(logger->lines.size(), 2u);
  EXPECT_EQ(logger->lines[0].tag, "[analytics] identify");
  EXPECT_EQ(logger->lines[0].context, (nlohmann::json{{"uid", "u-1"}}));
  EXPECT_EQ(logger->lines[1].tag, "[analytics] identify");
  EXPECT_EQ(logger->lines[1].context, (nlohmann::json{{"uid", nullptr}}));
  EXPECT_EQ(logger->lines[1].level, LogLevel::Info);
}

TEST_F(AnalyticsTest, AThrowingClientIsReportedAndTheNextClientIsStillCalled) {
  AnalyticsService service(registry);
  // "flaky" records the event and then throws.
  service.registerClient(std::make_shared<RecordingClient>("flaky", &sent, true));
  service.registerClient(std::make_shared<RecordingClient>("steady", &sent));
  // Ignored even though its throw flag differs; the first "steady" is kept.
  service.registerClient(std::make_shared<RecordingClient>("steady", &sent, true));  // same name: ignored
  EXPECT_EQ(service.registered(), (std::vector<std::string>{"noop", "flaky", "steady"}));

  service.track(events::kNoteCreate);
  // Two entries: flaky records before it throws and steady records after it, while the noop client
  // records nothing.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].client, "steady");
  ASSERT_EQ(logger->lines.size(), 1u);
  EXPECT_TRUE(logger->lines[0].report);
  EXPECT_EQ(logger->lines[0].level, LogLevel::Warn);
  EXPECT_EQ(logger->lines[0].tag, "[analytics] flaky.track threw");
  // The context carries the exception's text and the event name.
  EXPECT_EQ(logger->lines[0].context, (nlohmann::json{{"error", "client down"}, {"event", "note-create"}}));

  // With flaky gone, only steady records and no new warning appears.
  service.unregister("flaky");
  service.track(events::kNoteCreate);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(logger->lines.size(), 1u);
}

// Arguments of the wrapped upload; the property functions receive their own copy.
struct UploadArgs {
  std::string format;
  int sizeBytes = 0;
};

TEST_F(AnalyticsTest, AFailingOperationSendsStartThenFailAndItsFailureReachesTheCaller) {
  AnalyticsService service(registry);
  recordThroughSlot();
  TrackOptions<UploadArgs, std::string> options;
  options.props = [](const UploadArgs& a, const std::string& id) { return nlohmann::json{{"format", a.format}, {"bookId", id}}; };
  options.startEvent = &events::kUploadStart;
  options.startProps = [](const UploadArgs& a) { return nlohmann::json{{"format", a.format}, {"sizeBytes", a.sizeBytes}}; };
  options.failEvent = &events::kUploadFail;
  options.failProps = [](const UploadArgs& a, const Error& e) { return nlohmann::json{{"format", a.format}, {"reason", e.message}}; };
  // The operation fails with a 409 AlreadyExists error, which the wrapper must pass through with
  // its message, status and code intact.
  auto upload = trackEvent<UploadArgs, std::string>(
      service, events::kUploadSuccess, options, [](UploadArgs) -> asio::awaitable<Result<std::string>> {
        co_return Error{"Upload failed (409)", 409, std::string("{}"), ErrorCode::AlreadyExists};
      });

  Result<std::string> result = run(upload(UploadArgs{"epub", 1200}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Upload failed (409)");
  EXPECT_EQ(result.error().status, 409);
  EXPECT_EQ(result.error().code, ErrorCode::AlreadyExists);
  // On failure no upload-success event is sent.
  EXPECT_EQ(eventsSent(), (std::vector<std::string>{"upload-start", "upload-fail"}));
  EXPECT_EQ(sent[0].properties, (nlohmann::json{{"format", "epub"}, {"sizeBytes", 1200}}));
  EXPECT_EQ(sent[1].properties, (nlohmann::json{{"format", "epub"}, {"reason", "Upload failed (409)"}}));
}

// Every property function throws, yet the operation's 42 comes back and both events go out with
// empty properties.
TEST_F(AnalyticsTest, ThrowingPropertyFunctionsAreReportedAndTheirEventsStillGoOut) {
  AnalyticsService service(registry);
  recordThroughSlot();
  service.identify("u-1");
  // Drops the identify line so only the wrapped call's lines are compared.
  logger->lines.clear();
  TrackOptions<int, int> options;
  options.startEvent = &events::kReviewStart;
  options.startProps = [](const int&) -> nlohmann::json { throw std::runtime_error("start"); };
  options.props = [](const int&, const int&) -> nlohmann::json { throw std::runtime_error("props"); };
  options.identifyAs = [](const int&, const int&) -> std::optional<std::string> { throw std::runtime_error("who"); };
  auto review = trackEvent<int, int>(service, events::kReviewComplete, options,
                                     [](int n) -> asio::awaitable<Result<int>> { co_return n * 2; });

  // The operation doubles its argument: 21 gives 42.
  Result<int> result = run(review(21));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, 42);
  EXPECT_EQ(eventsSent(), (std::vector<std::string>{"review-start", "review-complete"}));
  // A failed identifyAs identifies nobody: the last event carries no uid.
  EXPECT_EQ(sent[0].properties, (nlohmann::json{{"uid", "u-1"}}));
  EXPECT_EQ(sent[1].properties, nlohmann::json::object());
  std::vector<std::string> texts;
  for (const auto& l : logger->lines) texts.push_back(l.tag);
  // Order of the lines: startProps before the operation runs, then identifyAs, the
  // identify(nullopt) it leads to, and props last.
  EXPECT_EQ(texts, (std::vector<std::string>{"[analytics] startProps threw", "[analytics] identifyAs threw",
                                              "[analytics] identify", "[analytics] props threw"}));
}

// requireRegistered throws while the wrapper is being made, before any call.
TEST_F(AnalyticsTest, WrappingWithAnUnregisteredTypeFailsAtOnce) {
  AnalyticsService service(registry);
  const AnalyticsType stray{"book-open"};  // named like a registered type, but not it
  try {
    (void)trackEvent<int, int>(service, stray, {}, [](int n) -> asio::awaitable<Result<int>> { co_return n; });
    FAIL() << "an unregistered type was accepted";
  } catch (const AnalyticsError& e) {
    EXPECT_STREQ(e.what(), "AnalyticsType 'book-open' not registered — add it to analytics_events.h");
  }
}

TEST(InterfaceEventsTest, OnlyInterfaceSideEventsWithFlatBoundedPropertiesPass) {
  // toc-open is one of the six interface-side types.
  EXPECT_EQ(*interfaceEvent("toc-open"), &events::kTocOpen);
  // login is registered but sent by the core, so the first message is used.
  EXPECT_EQ(interfaceEvent("login").error().message, "\"login\" is sent by the core itself");
  // page-turn is not registered at all and still gives InvalidArgument.
  EXPECT_EQ(interfaceEvent("page-turn").error().code, ErrorCode::InvalidArgument);

  nlohmann::json many = nlohmann::json::object();
  // 17 members, one more than kMaxInterfaceProperties allows.
  for (int i = 0; i < 17; ++i) many["p" + std::to_string(i)] = i;
  struct Case {
    nlohmann::json properties;
    bool ok;
  } cases[] = {
      {nlohmann::json{{"theme", "dark"}, {"mode", nullptr}, {"n", 3}, {"on", true}}, true},
      {nlohmann::json{{"tab", nlohmann::json::array({"shelf"})}}, false},
      {nlohmann::json{{"tab", {{"nested", 1}}}}, false},
      {nlohmann::json::array(), false},
      {"text", false},
      {many, false},
      {nlohmann::json{{std::string(65, 'k'), 1}}, false},
  };
  // The cases in order: flat values pass; then a list, a nested object, a top-level array, a
  // top-level string, 17 members and a 65-byte name are each refused.
  for (const auto& c : cases) {
    auto bounded = boundInterfaceProperties(c.properties);
    EXPECT_EQ(bounded.ok(), c.ok) << c.properties.dump();
    if (bounded.ok()) {
      // No text here is longer than 200 characters, so an accepted object comes back unchanged.
      EXPECT_EQ(*bounded, c.properties);
    }
  }
  EXPECT_EQ(*boundInterfaceProperties(nullptr), nlohmann::json::object());
  // Texts are cut by characters, never inside one.
  auto cut = boundInterfaceProperties(nlohmann::json{{"locale", std::string(150, 'a') + std::string(100, 'a') + "é"}});
  // 250 a's plus é are cut to the first 200 characters, so the é is dropped.
  EXPECT_EQ((*cut)["locale"], std::string(200, 'a'));
  auto accented = boundInterfaceProperties(nlohmann::json{{"locale", std::string(199, 'a') + "éé"}});
  // 199 a's plus two é make 201 characters in 203 bytes. The cut keeps 200 characters, one é,
  // which shows it counts code points, not bytes.
  EXPECT_EQ((*accented)["locale"], std::string(199, 'a') + "é");
}

}  // namespace
}  // namespace orlavin::analytics
