/*
 * Loads settings once into a map, then serves reads and writes from that map. Each change bumps
 * version_ and wakes a writer thread, which snapshots the map under the lock and writes the file
 * outside it. writtenVersion_ records the last version written; flush() waits on it, and the
 * destructor lets the writer drain before joining.
 */
#include "core/settings/key_value_store.h"

#include "core/base/atomic_file.h"
#include "core/base/json.h"
#include "core/base/json_text.h"
#include "core/log/log_facility.h"

namespace orlavin {

KeyValueStore::KeyValueStore(std::filesystem::path file) : file_(std::move(file)) {
  if (std::filesystem::exists(file_)) {
    auto text = readWholeFile(file_);
    bool loaded = false;
    if (text.ok()) {
      auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
      // Only a JSON object loads, and any non-string values in it are dropped.
      if (parsed.is_object()) {
        for (const auto& [k, v] : parsed.items())
          if (v.is_string()) values_[k] = v.get<std::string>();
        loaded = true;
      }
    }
    if (!loaded) {
      std::error_code ec;
      std::filesystem::rename(file_, file_.string() + ".corrupt", ec);
      log::warn("[settings] " + file_.string() + " could not be read; starting with default settings");
    }
  }
  // The writer starts last, after values_ is filled, because it reads the map under the lock.
  writer_ = std::thread([this] { writerLoop(); });
}

KeyValueStore::~KeyValueStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

std::optional<std::string> KeyValueStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void KeyValueStore::set(std::string_view key, std::string_view value) {
  {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::string(value);
    ++version_;
  }
  changed_.notify_all();
}

void KeyValueStore::remove(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    ++version_;
  }
  changed_.notify_all();
}

void KeyValueStore::flush() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return writtenVersion_ >= version_; });
}

void KeyValueStore::writerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Wakes on a pending version or on stop. A version bumped during a write leaves
    // writtenVersion_ behind, so the loop writes again.
    changed_.wait(lock, [&] { return stopping_ || writtenVersion_ < version_; });
    if (writtenVersion_ < version_) {
      // E.g. sets at versions 3, 4 and 5 that arrive before the writer wakes give one write, which
      // records 5.
      const auto version = version_;
      nlohmann::json snapshot(values_);
      lock.unlock();
      auto written = writeFileAtomically(file_, dumpJson(snapshot, 2));
      if (!written.ok()) log::error("[settings] cannot save settings: " + written.error().message);
      lock.lock();
      // A failed write is not retried until the next change; flush() still returns.
      writtenVersion_ = version;
      written_.notify_all();
      continue;
    }
    if (stopping_) return;
  }
}

}  // namespace orlavin
