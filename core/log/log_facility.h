#pragma once
// The process's log facility: records of level Info and above go to standard output and to
// one size-capped file. Every thread may log; each record is formatted once and written under
// the facility's own lock, so lines from different threads never interleave.
//
// Line format (UTC): [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace orlavin::log {

enum class Level { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

inline constexpr std::uint64_t kMaxFileBytes = 50'000'000;

std::string_view levelName(Level level);  // "TRACE" … "ERROR"
std::optional<Level> parseLevel(std::string_view text);  // "debug", "info", "warn", "error"

std::string formatLine(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                       std::string_view message);

struct Config {
  Level filter = Level::Info;
  bool toStdout = true;
  std::optional<std::filesystem::path> file;  // the directory is created with its parents
  std::uint64_t maxFileBytes = kMaxFileBytes;
};

class Facility {
 public:
  // The one facility of the process.
  static Facility& instance();

  // Applies a configuration; fails (with the reason) when the log directory cannot be created.
  bool configure(Config config, std::string* error = nullptr);

  void write(Level level, std::string_view target, std::string_view message);

  bool enabled(Level level) const;

 private:
  void appendToFile(std::string_view line);

  mutable std::mutex mutex_;
  Config config_;  // guarded by mutex_
};

// The target of the lines a source file writes: the module it belongs to, read from its path.
// "…/core/layout/page.cpp" → "layout"; a file under host/, cloud/ or tools/ → "host", "cloud",
// "tool"; anything else → "orlavin".
std::string targetOfSource(std::string_view sourceFile);

void write(Level level, std::string_view message, std::string_view target);
// Writes with the target of the calling source file.
void writeFrom(Level level, std::string_view message, const std::source_location& where);

// Convenience for native code; each line names the module that wrote it.
inline void info(std::string_view message, std::source_location where = std::source_location::current()) {
  writeFrom(Level::Info, message, where);
}
inline void warn(std::string_view message, std::source_location where = std::source_location::current()) {
  writeFrom(Level::Warn, message, where);
}
inline void error(std::string_view message, std::source_location where = std::source_location::current()) {
  writeFrom(Level::Error, message, where);
}
inline void debug(std::string_view message, std::source_location where = std::source_location::current()) {
  writeFrom(Level::Debug, message, where);
}

}  // namespace orlavin::log
