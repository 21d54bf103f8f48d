#include "core/update/executable_swap.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orlavin::update {

namespace {

Error writeFailure(const std::string& what, int err) {
  return Error::of(ErrorCode::Internal, "the update could not be installed: " + what + ": " + std::strerror(err));
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the renames in the folder durable; a folder that cannot be synced (some network file
// systems) is not a reason to report a finished installation as failed.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A fresh name beside `target` for a link to the old file.
std::filesystem::path linkName(const std::filesystem::path& target) {
  for (int i = 0;; ++i) {
    auto candidate = target.parent_path() / ("." + target.filename().string() + ".previous-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(i));
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace

Result<std::filesystem::path> runningExecutable() {
  std::error_code ec;
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return Error::of(ErrorCode::Internal, "the installed executable cannot be found: " + ec.message());
  return path;
}

Result<void> replaceExecutable(const std::filesystem::path& link, std::string_view bytes) {
  // A link to the executable keeps pointing at it: the file it names is the one replaced.
  std::error_code ec;
  const auto target = std::filesystem::canonical(link, ec);
  if (ec) return Error::of(ErrorCode::Internal, "the update could not be installed: " + link.string() + ": " + ec.message());
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return writeFailure(target.string(), errno);
  if (!S_ISREG(st.st_mode)) return Error::of(ErrorCode::Internal, "the update could not be installed: " + target.string() + " is not a file");
  const auto folder = target.parent_path();

  // 1. The new file, complete and on disk, under a temporary name.
  std::string temp = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return writeFailure(folder.string(), errno);
  auto abandon = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return writeFailure(what, err);
  };
  if (!writeAll(fd, bytes)) return abandon(temp, errno);
  if (::fchmod(fd, 0755) != 0) return abandon(temp, errno);
  if (::fsync(fd) != 0) return abandon(temp, errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return writeFailure(temp, err);
  }

  // 2. The old file stays reachable under a second name while the new one takes its place.
  const auto previous = linkName(target);
  if (::link(target.c_str(), previous.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return writeFailure(previous.string(), err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    ::unlink(previous.c_str());
    return writeFailure(target.string(), err);
  }

  // 3. The new executable is in place: the old one becomes the backup.
  auto backup = target;
  backup += kBackupSuffix;
  if (::rename(previous.c_str(), backup.c_str()) != 0) ::unlink(previous.c_str());
  syncFolder(folder);
  return success();
}

}  // namespace orlavin::update
