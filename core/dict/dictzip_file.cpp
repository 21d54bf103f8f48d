/*
 * Gives random access to a dictzip file, a gzip file whose extra field carries a chunk table. open
 * reads at most kHeaderReadLimit bytes and hands them to parseDictzipHeader, which checks the gzip
 * header and extracts the chunk length, each chunk's compressed size and where the data starts.
 * The constructor turns those sizes into file offsets. read maps an uncompressed range onto
 * chunks; chunk inflates each one on its own and keeps a few in a least-recently-used cache. A
 * mutex in read serializes use of that cache and the shared descriptor.
 */
#include "core/dict/dictzip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orlavin::dict {
namespace {

// These are gzip header flag bits: header CRC, extra field, file name and comment.
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
// The header of a real dictionary (a ~17 MB file with ~1,700 chunks) is under 4 KB; the chunk
// table can hold at most 32,767 entries, so 64 KB plus the name and comment always suffice.
constexpr std::size_t kHeaderReadLimit = 256 * 1024;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

Error corrupt(const std::string& what) { return Error::of(ErrorCode::InvalidArgument, "dictzip: " + what); }

// Skips a zero-terminated field starting at `pos`; false when it runs past the buffer.
bool skipZeroTerminated(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  while (pos < bytes.size() && bytes[pos] != 0) ++pos;
  if (pos >= bytes.size()) return false;
  // On success pos is left just past the zero byte.
  ++pos;
  return true;
}

bool preadFully(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
  auto* out = static_cast<char*>(buffer);
  while (length > 0) {
    const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried, and a short read continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    // End of file before `length` bytes counts as failure, as does any other error.
    if (n <= 0) return false;
    out += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

Result<DictzipHeader> parseDictzipHeader(std::span<const std::uint8_t> bytes) {
  // The fixed gzip header is ten bytes: magic, method, flags, modification time, extra flags and
  // operating system.
  if (bytes.size() < 10) return corrupt("file too short for a gzip header");
  if (bytes[0] != 0x1f || bytes[1] != 0x8b) return corrupt("not a gzip file");
  if (bytes[2] != 8) return corrupt("unknown compression method");
  const std::uint8_t flags = bytes[3];
  // Without the extra field there is no chunk table to seek by.
  if (!(flags & kFlagExtra)) return corrupt("gzip file without the random-access field (not made by dictzip)");
  if (bytes.size() < 12) return corrupt("truncated header");
  // The extra field's 16-bit length follows the ten fixed bytes.
  const std::size_t extraLength = le16(&bytes[10]);
  std::size_t pos = 12;
  if (bytes.size() < pos + extraLength) return corrupt("truncated extra field");
  const std::size_t extraEnd = pos + extraLength;

  DictzipHeader header;
  bool found = false;
  // The extra field is a list of subfields: two id bytes, a 16-bit length, the data.
  while (pos + 4 <= extraEnd) {
    const std::uint8_t id1 = bytes[pos];
    const std::uint8_t id2 = bytes[pos + 1];
    const std::size_t length = le16(&bytes[pos + 2]);
    pos += 4;
    if (pos + length > extraEnd) return corrupt("subfield runs past the extra field");
    if (id1 == 'R' && id2 == 'A') {
      // Six fixed bytes come first: version, chunk length and chunk count, each 16 bits.
      if (length < 6) return corrupt("random-access field too short");
      const std::uint16_t version = le16(&bytes[pos]);
      if (version != 1) return corrupt("unsupported random-access version " + std::to_string(version));
      header.chunkLength = le16(&bytes[pos + 2]);
      const std::size_t count = le16(&bytes[pos + 4]);
      if (header.chunkLength == 0) return corrupt("chunk length of zero");
      // Each size takes two bytes, so a table of 3 chunks needs a subfield of at least 12 bytes.
      if (length < 6 + 2 * count) return corrupt("chunk table shorter than its count");
      header.compressedSizes.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t size = le16(&bytes[pos + 6 + 2 * i]);
        if (size == 0) return corrupt("chunk of compressed size zero");
        header.compressedSizes.push_back(size);
      }
      found = true;
    }
    pos += length;
  }
  if (!found) return corrupt("gzip file without the random-access field (not made by dictzip)");
  // The name, comment and header CRC follow the whole extra field, whatever subfields were read.
  pos = extraEnd;
  if ((flags & kFlagName) && !skipZeroTerminated(bytes, pos)) return corrupt("truncated file name");
  if ((flags & kFlagComment) && !skipZeroTerminated(bytes, pos)) return corrupt("truncated comment");
  if (flags & kFlagHeaderCrc) pos += 2;
  if (pos > bytes.size()) return corrupt("truncated header");
  header.dataStart = pos;
  return header;
}

Result<std::unique_ptr<DictzipFile>> DictzipFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::of(ErrorCode::NotFound, "dictzip: cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Error::of("dictzip: cannot read " + path);
  }
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  // A file smaller than the limit is read whole; the header is parsed from this prefix only.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kHeaderReadLimit)));
  if (!preadFully(fd, head.data(), head.size(), 0)) {
    ::close(fd);
    return Error::of(ErrorCode::InvalidArgument, "dictzip: cannot read the header of " + path);
  }
  auto header = parseDictzipHeader(head);
  if (!header.ok()) {
    ::close(fd);
    Error error = header.takeError();
    error.message += " (" + path + ")";
    return error;
  }
  std::uint64_t end = header->dataStart;
  for (auto size : header->compressedSizes) end += size;
  // Checked once here so that no chunk offset points past the end of the file as it was when
  // opened.
  if (end > fileSize) {
    ::close(fd);
    return Error::of(ErrorCode::InvalidArgument, "dictzip: " + path + " is shorter than its chunk table says");
  }
  // Each failure path above closes the descriptor; from here the DictzipFile owns it and closes it
  // in its destructor.
  return std::unique_ptr<DictzipFile>(new DictzipFile(fd, std::move(header).value()));
}

DictzipFile::DictzipFile(int fd, DictzipHeader header) : fd_(fd), header_(std::move(header)) {
  // These are prefix sums with one more entry than there are chunks: a data start of 100 and sizes
  // 40 and 50 give offsets 100, 140 and 190.
  chunkOffsets_.reserve(header_.compressedSizes.size() + 1);
  std::uint64_t offset = header_.dataStart;
  chunkOffsets_.push_back(offset);
  for (auto size : header_.compressedSizes) {
    offset += size;
    chunkOffsets_.push_back(offset);
  }
}

DictzipFile::~DictzipFile() { ::close(fd_); }

Result<const std::string*> DictzipFile::chunk(std::size_t index) {
  // The counter orders uses; a hit stamps its entry so the eviction below picks the entry unused
  // longest.
  ++useCounter_;
  for (auto& cached : cache_) {
    if (cached.index == index) {
      cached.lastUse = useCounter_;
      return &cached.text;
    }
  }
  // The caller passes an index inside the chunk table; read derives it from a range checked
  // against uncompressedCapacity().
  const std::size_t compressedSize = header_.compressedSizes[index];
  std::string compressed(compressedSize, '\0');
  if (!preadFully(fd_, compressed.data(), compressedSize, chunkOffsets_[index]))
    return Error::of(ErrorCode::InvalidArgument, "dictzip: short read in chunk " + std::to_string(index));

  // Output is capped at chunkLength bytes, and the text is later trimmed to what was actually
  // produced.
  std::string text(header_.chunkLength, '\0');
  z_stream stream{};
  // Raw deflate: each chunk starts on a full-flush boundary, so it inflates without the
  // chunks before it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Error::of("dictzip: zlib could not start");
  stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  const int rc = inflate(&stream, Z_SYNC_FLUSH);
  const std::size_t produced = text.size() - stream.avail_out;
  inflateEnd(&stream);
  // Z_BUF_ERROR only means no further progress was possible, so the bytes produced are kept.
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
    return Error::of(ErrorCode::InvalidArgument, "dictzip: chunk " + std::to_string(index) + " does not inflate");
  text.resize(produced);

  // The returned pointer refers to the cached copy and is good only until a later call replaces
  // that entry.
  if (cache_.size() < kCachedChunks) {
    cache_.push_back(CachedChunk{index, std::move(text), useCounter_});
    return &cache_.back().text;
  }
  auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                 [](const CachedChunk& a, const CachedChunk& b) { return a.lastUse < b.lastUse; });
  *oldest = CachedChunk{index, std::move(text), useCounter_};
  return &oldest->text;
}

Result<std::string> DictzipFile::read(std::uint64_t offset, std::uint32_t length) {
  // chunk() changes the cache and the use counter, so the whole read holds the lock.
  std::lock_guard lock(mutex_);
  std::string out;
  if (length == 0) return out;
  const std::uint64_t chunkLength = header_.chunkLength;
  const std::uint64_t end = offset + length;
  if (end > uncompressedCapacity())
    return Error::of(ErrorCode::InvalidArgument, "dictzip: entry lies past the end of the dictionary data");
  out.reserve(length);
  for (std::uint64_t pos = offset; pos < end;) {
    // Example: with chunk length 1000, offset 1990 and length 30, chunk 1 gives its bytes 990 to
    // 999 and chunk 2 then gives its first 20.
    const auto index = static_cast<std::size_t>(pos / chunkLength);
    ORLAVIN_TRY(const std::string* text, chunk(index));
    const std::uint64_t within = pos - index * chunkLength;
    // A chunk that inflated to fewer bytes than the position needs means the entry reaches past
    // the data.
    if (within >= text->size())
      return Error::of(ErrorCode::InvalidArgument, "dictzip: entry lies past the end of the dictionary data");
    const std::uint64_t take = std::min<std::uint64_t>(end - pos, text->size() - within);
    out.append(*text, static_cast<std::size_t>(within), static_cast<std::size_t>(take));
    pos += take;
  }
  return out;
}

}  // namespace orlavin::dict
