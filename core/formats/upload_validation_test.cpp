/*
 * Tests the upload checks with a fixed English translator: the extension table and accept
 * attribute, the order of the extension and size checks, and the emptiness check on files written
 * into a TestDir.
 */
#include "core/formats/upload_validation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/test_dir.h"
#include "core/formats/file_types.h"

namespace orlavin {
namespace {

// An unknown key comes back as itself, so a wrong key shows up plainly in a failed comparison.
std::string english(std::string_view key) {
  if (key == "upload.unsupported") return "Unsupported file type";
  if (key == "upload.tooLarge") return "File size must be under 100MB";
  if (key == "upload.emptyFile") return "File is empty or contains only whitespace";
  return std::string(key);
}

TEST(FileTypes, ListsAndAcceptAttribute) {
  EXPECT_EQ(kAcceptAttribute, ".txt,.text,.epub,.pdf,.html,.htm");
  EXPECT_EQ(fileExtension("Book.Final.EPUB"), ".epub");
  EXPECT_EQ(fileExtension("README"), "");
  EXPECT_EQ(formatForExtension(".htm"), BookFormat::Html);
  EXPECT_FALSE(formatForExtension(".doc"));
}

TEST(UploadValidation, ExtensionThenSize) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"book.TXT", 10, std::nullopt},
      {"book.epub", MAX_FILE_BYTES, std::nullopt},
      {"book.pdf", MAX_FILE_BYTES + 1, "File size must be under 100MB"},
      {"book.docx", 10, "Unsupported file type: .docx"},
      {"book.docx", MAX_FILE_BYTES + 1, "Unsupported file type: .docx"},  // the extension is checked first
      {"README", 10, "Unsupported file type: "},
  };
  // Exactly MAX_FILE_BYTES passes and one more byte fails; a name without an extension fails with
  // the prefix and nothing after it.
  for (const auto& c : cases) {
    auto result = validateUploadFile(c.name, c.size, english);
    EXPECT_EQ(result.valid, !c.error) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST(UploadValidation, BlankTextFileIsRefusedButBlankHtmlPasses) {
  TestDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the path is used.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  // The mark here is not leading, so it decodes to U+FEFF, which trimming removes like the rest.
  auto blank = validateTextFileNotEmpty(write("blank.Text", " \r\n\t\xEF\xBB\xBF \xE3\x80\x80"), english);
  EXPECT_FALSE(blank.valid);
  EXPECT_EQ(blank.error, "File is empty or contains only whitespace");
  EXPECT_FALSE(validateTextFileNotEmpty(write("empty.txt", ""), english).valid);
  EXPECT_TRUE(validateTextFileNotEmpty(write("ok.txt", "  x  "), english).valid);
  EXPECT_TRUE(validateTextFileNotEmpty(write("blank.html", "   "), english).valid);
}

}  // namespace
}  // namespace orlavin
