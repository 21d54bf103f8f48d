/*
 * Runs an httplib server on a loopback port in its own thread. One handler records each request
 * and answers it from the canned-reply table, while tests set routes and read the record from
 * their own thread. All shared state sits under mutex_. changed_ is notified both when a request
 * arrives, for waitForRequests, and on release(), for held and delayed handlers. released_ only
 * ever turns true, so after release() held routes answer at once and delays end early.
 */
#include "core/net/test_server.h"

#include <httplib.h>

#include <cctype>
#include <chrono>

namespace orlavin::net::testing {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  // Stored names are already lower case, so lowering the queried name makes the lookup
  // case-insensitive.
  auto it = headers.find(lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  // Each held or delayed request blocks one worker, so a pool of 64 lets many wait at once without
  // stalling later requests.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Without it the reply waits on Nagle and the client's delayed ACK (tens of ms per request).
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  // Every method through one handler (a pre-routing handler would run before the body is read).
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    // For example, the target "/books?q=a%20b" gives the query "q=a%20b", still encoded.
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) r.headers.emplace(lower(name), value);
    r.body = req.body;
    r.remotePort = req.remote_port;
    const auto key = std::make_pair(req.method, req.path);
    CannedReply reply;
    bool held = false;
    {
      std::lock_guard lock(mutex_);
      // The catch-all answer is the default; an entry for the exact method and path overrides it.
      reply = unknownRoute_;
      // The request is recorded before any wait, so a held request already counts for
      // waitForRequests.
      requests_.push_back(std::move(r));
      if (auto it = replies_.find(key); it != replies_.end()) reply = it->second;
      held = held_.count(key) > 0;
    }
    changed_.notify_all();
    if (held || reply.delayMs > 0) {
      std::unique_lock lock(mutex_);
      // A held route waits without limit for release(). Otherwise the wait ends after delayMs or
      // at release, whichever comes first.
      if (held) changed_.wait(lock, [this] { return released_; });
      else changed_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return released_; });
    }
    res.status = reply.status;
    // A 204 with an empty body gets no content. Every other reply carries its body and content
    // type, even an empty body with another status.
    if (!reply.body.empty() || reply.status != 204) res.set_content(reply.body, reply.contentType.c_str());
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Patch(".*", handle);
  server_->Delete(".*", handle);
  // The start-up wait below only runs for a positive port, and it gives up after about 5000
  // one-millisecond sleeps.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the listening loop has begun does nothing, and the loop would then never
  // end: a test that sends no request could hang in the destructor.
  for (int i = 0; port_ > 0 && i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // Releasing first lets handlers parked on held routes return, so that stop() and the join can
  // finish.
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A second reply for the same method and path replaces the first.
void TestServer::reply(const std::string& method, const std::string& path, CannedReply reply) {
  std::lock_guard lock(mutex_);
  replies_[{method, path}] = std::move(reply);
}

void TestServer::reply(const std::string& method, const std::string& path, int status, std::string body) {
  reply(method, path, CannedReply{status, std::move(body)});
}

void TestServer::replyToAll(CannedReply reply) {
  std::lock_guard lock(mutex_);
  unknownRoute_ = std::move(reply);
}

void TestServer::hold(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  held_[{method, path}] = true;
}

void TestServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest TestServer::last() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void TestServer::waitForRequests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // The count covers every request since the last clear(), so after clear() it starts again from
  // zero.
  changed_.wait(lock, [&] { return requests_.size() >= count; });
}

void TestServer::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace orlavin::net::testing
