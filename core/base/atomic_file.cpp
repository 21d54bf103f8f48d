/*
 * Writes a file by filling a sibling temporary made by mkstemp, flushing it with fsync and
 * renaming it over the target, so the path holds either the old bytes or the new ones. Missing
 * parent directories are created first, and the directory is synced after the rename when it can
 * be opened. Every failure unlinks the temporary and comes back as an Error in the Result.
 * readWholeFile returns the file's bytes unchanged, read in binary mode.
 */
#include "core/base/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orlavin {

namespace {

// Reads errno, so it must run straight after the failing call, before anything else can overwrite
// it.
std::string errnoText() { return std::strerror(errno); }

Result<void> writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take fewer bytes than asked; the loop drops the written prefix and retries when
    // a signal interrupts the call (EINTR).
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::of("write failed: " + errnoText());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return success();
}

}  // namespace

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // Errors arrive through ec rather than as exceptions; a directory that already exists is not an
  // error.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error::of("cannot create " + path.parent_path().string() + ": " + ec.message());

  // mkstemp fills in the six X's in place, so it needs a writable buffer; keeping the temporary in
  // the target's directory keeps the rename on one filesystem.
  std::string tmp = path.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return Error::of("cannot create a temporary file beside " + path.string() + ": " + errnoText());
  auto written = writeAll(fd, bytes);
  // fsync runs only after a complete write, so the first failure is the one reported.
  if (written.ok() && ::fsync(fd) != 0) written = Error::of("fsync failed: " + errnoText());
  ::close(fd);
  if (!written.ok()) {
    ::unlink(tmp.c_str());
    return written;
  }
  // The rename swaps the new file in as one step; if it fails, the old file is left as it was.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto error = Error::of("cannot replace " + path.string() + ": " + errnoText());
    ::unlink(tmp.c_str());
    return error;
  }
  // Make the rename itself durable.
  if (path.has_parent_path()) {
    // A failure to open or sync the directory is ignored, and the write still counts as a success.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return success();
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::of("cannot open " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  // Only bad() is checked, so a read that reaches end of file is not treated as an error.
  if (in.bad()) return Error::of("cannot read " + path.string());
  return out.str();
}

}  // namespace orlavin
