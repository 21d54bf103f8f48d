/*
 * Reads entries, read-only, from a ZIP archive held in memory through libzip. open refuses an
 * empty buffer and too many entries. read then charges each successful entry against a running
 * budget of unpacked bytes in bytesRead_, and checks that the entry really inflates to the size
 * the archive states. A moved-from object holds no handle, and destruction discards the archive
 * without writing.
 */
#include "core/formats/zip_archive.h"

#include <zip.h>

#include <optional>
#include <utility>

namespace orlavin::formats {

namespace {

std::string errorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  return text;
}

// No flags means an exact, case-sensitive name match; a negative index means the entry is absent.
std::optional<zip_int64_t> locate(zip* archive, std::string_view path) {
  std::string name(path);
  zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  return index;
}

std::string overBudgetMessage(const ZipLimits& limits) {
  // The limit is shown in whole MiB, rounded down.
  return "epub: archive content is larger than " + std::to_string(limits.maxUncompressedBytes / (1024 * 1024)) +
         " MiB when unpacked";
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view bytes, ZipLimits limits) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty buffer is not an archive; libzip would treat it as a new, empty one.
  if (bytes.empty()) {
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    std::string text = errorText(&error);
    zip_error_fini(&error);
    return Error::of(text);
  }
  // With freep 0, libzip reads `bytes` in place and never frees it, so the buffer must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = errorText(&error);
    zip_error_fini(&error);
    return Error::of(text);
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // Until zip_open_from_source succeeds the source is still ours, so it is freed here.
    zip_source_free(source);
    std::string text = errorText(&error);
    zip_error_fini(&error);
    return Error::of(text);
  }
  zip_error_fini(&error);
  // A count equal to maxEntries passes; one more is refused.
  if (static_cast<std::uint64_t>(zip_get_num_entries(archive, 0)) > limits.maxEntries) {
    zip_discard(archive);
    return Error::of("epub: archive has more than " + std::to_string(limits.maxEntries) + " entries");
  }
  return ZipArchive(archive, limits);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), limits_(other.limits_), bytesRead_(other.bytesRead_) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    limits_ = other.limits_;
    bytesRead_ = other.bytesRead_;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

bool ZipArchive::contains(std::string_view path) const { return locate(archive_, path).has_value(); }

// Gives 0 both for a missing entry and for one whose size libzip cannot report, so 0 does not
// prove the entry is empty.
std::uint64_t ZipArchive::statedSize(std::string_view path) const {
  auto index = locate(archive_, path);
  if (!index) return 0;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(*index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return 0;
  return st.size;
}

ZipArchive::ReadResult ZipArchive::read(std::string_view path) {
  ReadResult result;
  auto fail = [&](ReadFailure kind, std::string message) {
    result.data.clear();
    result.error = ReadError{kind, std::move(message)};
    return std::move(result);
  };
  auto index = locate(archive_, path);
  if (!index) return fail(ReadFailure::Missing, "no such entry");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(*index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return fail(ReadFailure::Unreadable, zip_strerror(archive_));
  // Subtracting keeps the test from overflowing while bytesRead_ stays within the limit, which
  // each success preserves by adding at most the remainder; for example, with a limit of 100 and
  // 60 already read, an entry of 50 is refused.
  if (st.size > limits_.maxUncompressedBytes - bytesRead_) return fail(ReadFailure::OverBudget, overBudgetMessage(limits_));

  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(*index), 0);
  if (!file) return fail(ReadFailure::Unreadable, zip_strerror(archive_));
  // Read one byte past the stated size: an entry that inflates to more than it states is
  // damaged or hostile, and must not be trusted to stop.
  result.data.resize(static_cast<std::size_t>(st.size) + 1);
  std::uint64_t got = 0;
  while (got < result.data.size()) {
    zip_int64_t n = zip_fread(file, result.data.data() + got, result.data.size() - got);
    if (n < 0) {
      std::string message = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      return fail(ReadFailure::Unreadable, message);
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  int closed = zip_fclose(file);
  // The buffer holds one byte past the stated size, so an entry that inflates longer stops at size
  // + 1 and fails here, as does one that ends short.
  if (got != st.size) return fail(ReadFailure::Unreadable, "entry size differs from the size the archive states");
  if (closed != 0) return fail(ReadFailure::Unreadable, zip_strerror(archive_));
  result.data.resize(static_cast<std::size_t>(got));
  // Only successful reads count against the budget.
  bytesRead_ += got;
  return result;
}

}  // namespace orlavin::formats
