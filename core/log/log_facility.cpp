/*
 * Formats log lines and writes them through the process-wide facility. configure() creates the log
 * directory and swaps in the config; write() filters, formats and sends each line to standard
 * output and to the file, holding the one mutex throughout; appendToFile() keeps the file under
 * its byte cap. targetOfSource() turns a compiler-supplied source path into the module name that
 * writeFrom() puts in the line.
 */
#include "core/log/log_facility.h"

#include <cstdio>
#include <ctime>
#include <fstream>

namespace orlavin::log {

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  // Reached only for a value outside the five enumerators.
  return "INFO";
}

// Matches exact lowercase words only, so "WARN" or " warn" gives nothing.
std::optional<Level> parseLevel(std::string_view text) {
  if (text == "trace") return Level::Trace;
  if (text == "debug") return Level::Debug;
  if (text == "info") return Level::Info;
  if (text == "warn") return Level::Warn;
  if (text == "error") return Level::Error;
  return std::nullopt;
}

std::string formatLine(std::chrono::system_clock::time_point when, std::string_view target, Level level,
                       std::string_view message) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // gmtime_r is the POSIX thread-safe form, so concurrent callers do not share one static tm.
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string line;
  line.reserve(40 + target.size() + message.size());
  line += stamp;
  line += '[';
  line += target;
  line += "][";
  line += levelName(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

Facility& Facility::instance() {
  static Facility facility;
  return facility;
}

bool Facility::configure(Config config, std::string* error) {
  if (config.file) {
    std::error_code ec;
    // This runs before the lock is taken, so a slow file system does not block logging on other
    // threads. A failure leaves the previous config in place.
    std::filesystem::create_directories(config.file->parent_path(), ec);
    if (ec) {
      if (error) *error = "cannot create log directory " + config.file->parent_path().string() + ": " + ec.message();
      return false;
    }
  }
  std::lock_guard lock(mutex_);
  config_ = std::move(config);
  return true;
}

bool Facility::enabled(Level level) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(level) >= static_cast<int>(config_.filter);
}

void Facility::write(Level level, std::string_view target, std::string_view message) {
  std::lock_guard lock(mutex_);
  // Checked again under the lock because the filter may change after a caller's enabled() check.
  if (static_cast<int>(level) < static_cast<int>(config_.filter)) return;
  std::string line = formatLine(std::chrono::system_clock::now(), target, level, message);
  if (config_.toStdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (config_.file) appendToFile(line);
}

void Facility::appendToFile(std::string_view line) {
  const auto& path = *config_.file;
  std::error_code ec;
  // A missing file sets ec, so nothing is removed and the append below creates the file. Example:
  // with a cap of 300, a file at 200 and a 120-byte line, 320 > 300, so the file is removed and
  // then holds just the 120 bytes. An empty file takes any line, however long.
  auto size = std::filesystem::file_size(path, ec);
  // One file only: a non-empty file that the line would take past the cap is begun afresh.
  if (!ec && size > 0 && size + line.size() > config_.maxFileBytes) std::filesystem::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return;  // logging never fails its caller
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void write(Level level, std::string_view message, std::string_view target) {
  Facility::instance().write(level, target, message);
}

std::string targetOfSource(std::string_view sourceFile) {
  // Our sources lie at most two folders below the top of the tree: core/<module>/file,
  // host/[gtk/]file, cloud/service/file, tools/[commands/]file.
  std::string_view rest = sourceFile;
  std::string_view below;  // the folder under the one looked at
  // Walks up at most two folders. For "core/app/core.cpp" it meets "app" (remembered), then
  // "core", so the result is "app". A file directly under core gives "core".
  // "/home/core/work/bench/x.cpp" meets only "bench" and "work", so the result is "orlavin".
  for (int depth = 0; depth < 2; ++depth) {
    const auto slash = rest.find_last_of('/');
    if (slash == std::string_view::npos) break;
    rest = rest.substr(0, slash);
    const auto start = rest.find_last_of('/');
    const std::string_view folder = start == std::string_view::npos ? rest : rest.substr(start + 1);
    if (folder == "core") return std::string(below.empty() ? folder : below);
    if (folder == "host" || folder == "cloud") return std::string(folder);
    if (folder == "tools") return "tool";
    below = folder;
  }
  return "orlavin";
}

void writeFrom(Level level, std::string_view message, const std::source_location& where) {
  auto& facility = Facility::instance();
  // Filtered levels return before the source path is parsed.
  if (!facility.enabled(level)) return;
  facility.write(level, targetOfSource(where.file_name()), message);
}

}  // namespace orlavin::log
