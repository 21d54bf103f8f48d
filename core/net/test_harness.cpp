/*
 * Implements the recording doubles and wires the harness. RecordingSession turns its stored secret
 * into a bearer header and counts session events. RecordingLogger keeps each record as one text
 * line under its mutex. ClientHarness points its registry at the loopback server and registers the
 * doubles.
 */
#include "core/net/test_harness.h"

namespace orlavin::net::testing {

Headers RecordingSession::getRequestHeaders() {
  // With no secret, or after onSessionCleared, no Authorization header is sent at all.
  if (!secret) return {};
  return {{"Authorization", "Bearer " + *secret}};
}

void RecordingSession::onSessionEstablished(const std::string& s) {
  secret = s;
  ++established;
}

void RecordingSession::onSessionCleared() {
  secret.reset();
  ++cleared;
}

void RecordingLogger::log(LogLevel level, const LogRecord& record) {
  std::string line = record.message;
  // A record with context becomes "message | [..json..]", which is the form linesStartingWith
  // filters on.
  if (record.context) line += " | " + record.context->dump();
  std::lock_guard lock(mutex);
  lines.emplace_back(level, std::move(line));
}

std::vector<std::string> RecordingLogger::linesStartingWith(std::string_view prefix) const {
  std::lock_guard lock(mutex);
  std::vector<std::string> out;
  for (const auto& [level, line] : lines)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

ClientHarness::ClientHarness() {
  registry.setApiOrigin(server.origin() + "/");
  registry.setSource("desktop");
  registry.setSessionProvider(session);
  registry.setPlatformAdapter(platform);
  registry.setClientLogger(logger);
}

ClientHarness::~ClientHarness() {
  // Held and delayed handlers are woken before the network thread is shut down.
  server.release();
  network->shutdown();
}

}  // namespace orlavin::net::testing
