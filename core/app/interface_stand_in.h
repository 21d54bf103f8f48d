#pragma once
// The interface's side of a reading session in tests of the whole core: answers the
// page-render probe as the interface does (the candidate page grows by each step in turn and
// fits while its paragraphs hold at most `pageChars` characters; the answer is the number of
// steps that fit), keeps the reader's fields as reader.changed reports them and the last
// `state` of every "…readerChanged" event, and checks that what arrives reads as the
// catalogue's record of the event.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/commands.gen.h"
#include "core/app/core.h"

namespace orlavin::app_testing {

class InterfaceStandIn : public EventSink {
 public:
  static constexpr std::chrono::seconds kWait{30};

  Core* core = nullptr;
  std::atomic<std::size_t> pageChars{400};
  std::atomic<bool> answerProbes{true};

  void emit(std::string_view event, const nlohmann::json& data) override {
    checkRecord(event, data);
    int candidates = 0;
    if (event == "reader.probe") {
      candidates = static_cast<int>(data["steps"].size());
      bool answer = true;
      {
        // Under the lock, so that releaseProbes either sees this probe held or lets it through.
        std::lock_guard lock(mutex_);
        if (!answerProbes) {
          heldProbes_.push_back(data);
          answer = false;
        }
      }
      if (answer) {
        core->invoke("reader.probeResult", {{"requestId", data["requestId"]}, {"fitCount", fitCount(data)}},
                     [](nlohmann::json) {});
      }
    }
    std::lock_guard lock(mutex_);
    if (event == "reader.probe") {
      ++probes_;
      candidates_ += candidates;
    } else if (event == "reader.changed") {
      for (auto& [key, value] : data["fields"].items()) fields_[key] = value;
    } else if (data.is_object() && data.contains("state")) {
      auto& seen = states_[std::string(event)];
      seen.last = data["state"];
      ++seen.count;
    }
    changed_.notify_all();
  }

  // Answers the probes held while answerProbes was false, and every probe from now on.
  void releaseProbes() {
    std::vector<nlohmann::json> held;
    {
      std::lock_guard lock(mutex_);
      answerProbes = true;
      held.swap(heldProbes_);
    }
    for (const auto& data : held) {
      core->invoke("reader.probeResult", {{"requestId", data["requestId"]}, {"fitCount", fitCount(data)}},
                   [](nlohmann::json) {});
    }
  }

  // Waits until the reader's fields satisfy `done`.
  bool waitForReader(const std::function<bool(const nlohmann::json&)>& done, std::chrono::seconds limit = kWait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(fields_); });
  }
  // Waits until the last state `event` reported satisfies `done`.
  bool waitForState(std::string_view event, const std::function<bool(const nlohmann::json&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      auto it = states_.find(std::string(event));
      return it != states_.end() && done(it->second.last);
    });
  }
  bool waitForProbe() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return probes_ > 0; });
  }

  nlohmann::json fields() {
    std::lock_guard lock(mutex_);
    return fields_;
  }
  // The last state `event` reported (null before the first).
  nlohmann::json state(std::string_view event) {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::string(event));
    return it == states_.end() ? nlohmann::json() : it->second.last;
  }
  int stateCount(std::string_view event) {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::string(event));
    return it == states_.end() ? 0 : it->second.count;
  }
  int probes() {
    std::lock_guard lock(mutex_);
    return probes_;
  }
  int candidates() {
    std::lock_guard lock(mutex_);
    return candidates_;
  }

 private:
  struct Seen {
    nlohmann::json last;
    int count = 0;
  };

  int fitCount(const nlohmann::json& data) const {
    std::vector<nlohmann::json> page(data["base"].begin(), data["base"].end());
    int fit = 0;
    for (const auto& step : data["steps"]) {
      page.resize(step["keep"].get<std::size_t>());
      for (const auto& p : step["add"]) page.push_back(p);
      std::size_t chars = 0;
      for (const auto& p : page) chars += p["display"].get<std::string>().size();
      if (chars > pageChars) break;
      ++fit;
    }
    return fit;
  }

  static void checkRecord(std::string_view event, const nlohmann::json& data) {
    if (event == "reader.probe") {
      EXPECT_NO_THROW((void)data.get<bridge::evt::ReaderProbe::Data>()) << data.dump();
    } else if (event == "reader.changed") {
      EXPECT_NO_THROW((void)data.get<bridge::evt::ReaderChanged::Data>()) << data.dump();
    } else if (event == "vocabulary.readerChanged") {
      EXPECT_NO_THROW((void)data.get<bridge::evt::VocabularyReaderChanged::Data>()) << data.dump();
    } else if (event == "notes.readerChanged") {
      EXPECT_NO_THROW((void)data.get<bridge::evt::NotesReaderChanged::Data>()) << data.dump();
    } else if (event == "bookmarks.readerChanged") {
      EXPECT_NO_THROW((void)data.get<bridge::evt::BookmarksReaderChanged::Data>()) << data.dump();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  nlohmann::json fields_ = nlohmann::json::object();
  std::map<std::string, Seen> states_;
  std::vector<nlohmann::json> heldProbes_;
  int probes_ = 0;
  int candidates_ = 0;
};

// The number of the page shown, 0 when none.
inline int pageShown(const nlohmann::json& f) {
  return f.contains("currentPage") && f["currentPage"].is_object() ? f["currentPage"]["pageNumber"].get<int>() : 0;
}
// Every page is known and one is shown.
inline bool ready(const nlohmann::json& f) {
  return f.value("paginationState", "") == "ready" && f.contains("totalPages") && f["totalPages"].is_number() &&
         pageShown(f) > 0;
}
// The display text of the page shown.
inline std::string pageText(const nlohmann::json& f) {
  std::string text;
  for (const auto& p : f["classifiedParagraphs"]) text += p["display"].get<std::string>();
  return text;
}

}  // namespace orlavin::app_testing
