#pragma once
// The application's persisted key-value settings (theme, interface language, home tab, AI
// provider settings without the key…): one JSON object of strings in "settings.json" in the
// data directory.
//
// Reads and writes work on the in-memory copy and never block; every change is written to
// disk by a background writer as one atomic file replacement, so a crash mid-write leaves
// the previous file. Changes made in quick succession are written once, newest wins.
//
// Thread-safe.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orlavin {

class KeyValueStore {
 public:
  // Loads the file if it exists. A file that cannot be parsed is kept aside as
  // "settings.json.corrupt" and the store starts empty.
  explicit KeyValueStore(std::filesystem::path file);
  ~KeyValueStore();  // writes what is pending
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string_view value);
  void remove(std::string_view key);

  // Blocks until every change made so far is on disk.
  void flush();

 private:
  void schedule();
  void writerLoop();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable written_;
  std::map<std::string, std::string, std::less<>> values_;  // guarded by mutex_
  std::uint64_t version_ = 0;                               // guarded by mutex_
  std::uint64_t writtenVersion_ = 0;                        // guarded by mutex_
  bool stopping_ = false;                                   // guarded by mutex_
  std::thread writer_;
};

}  // namespace orlavin
