/*
 * Builds the application context from the embedded resource table, and runs that build on a
 * dedicated pthread with an 8 MiB stack. buildOnContextThread passes the caller's function to
 * runContextJob through a ContextJob held in its own frame, joins the thread, then either moves
 * the result out or ends the process. Exceptions never cross the thread boundary: runContextJob
 * catches them and records them in the job instead.
 */
#include "host/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "core/app/app_info.h"

namespace orlavin::host {

AppContext buildAppContext(const ResourceTable& resources, std::string cloudOrigin) {
  if (!resources.find("/index.html")) throw std::runtime_error("the embedded interface has no index.html");
  std::string icon;
  // An absent favicon leaves the icon empty; only one that is present but cannot be decompressed
  // throws.
  if (const auto* entry = resources.find("/favicon.png")) {
    auto bytes = resources.decompress(*entry);
    if (!bytes.ok()) throw std::runtime_error(bytes.error().message);
    icon = std::move(*bytes);
  }
  return AppContext{std::string(kAppName), std::string(kAppVersion), std::string(kAppIdentifier), std::move(cloudOrigin),
                    resources, std::move(icon)};
}

namespace {

struct ContextJob {
  const std::function<AppContext()>* build;
  std::optional<AppContext> result;
  bool panicked = false;
  std::string what;
};

void* runContextJob(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->panicked = true;
    job->what = e.what();
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

AppContext buildOnContextThread(const std::function<AppContext()>& build) {
  // The job lives in this frame, which outlives the thread because pthread_join waits before
  // anything returns.
  ContextJob job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  bool created = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u) == 0 &&
                 pthread_create(&thread, &attr, &runContextJob, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (job.panicked) {
    std::fprintf(stderr, "generated application context panicked during creation%s%s\n", job.what.empty() ? "" : ": ",
                 job.what.c_str());
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace orlavin::host
