/*
 * Drives both import pipelines end to end on a private io_context. RecordingBackend captures the
 * create body and its timeout, or the local-only input, and answers with a chosen reply. run
 * spawns one pipeline and runs the loop until the coroutine and the worker thread have finished.
 * It returns the result together with every progress value seen. The cases cover a corpus text and
 * EPUB, title rules, a non-UTF-8 file name through FileGrants, the size limit, blank text, parser
 * and cloud errors, replies without an id, and known metadata.
 */
#include <gtest/gtest.h>

#include <asio.hpp>

#include <fstream>

#include "core/base/json_text.h"
#include "core/base/test_dir.h"
#include "core/formats/file_types.h"
#include "core/library/file_grants.h"
#include "core/library/import_pipeline.h"

namespace orlavin::library {
namespace {

// The cloud and the local store stand-in: records what the pipelines hand over and answers
// with a canned reply.
class RecordingBackend final : public LibraryBackend {
 public:
  // Defaults to a reply carrying book.id "book-1". Cases replace it with an Error or another JSON
  // shape.
  Result<nlohmann::json> reply = nlohmann::json{{"book", {{"id", "book-1"}}}};
  // Resetting it makes uploadLocalOnly refuse as unauthenticated.
  std::optional<std::string> user = "user-1";
  std::optional<nlohmann::json> sentBody;
  int sentTimeoutMs = 0;
  std::optional<LocalOnlyBookInput> stored;

  asio::awaitable<Result<nlohmann::json>> postCreateBook(nlohmann::json body, int timeoutMs) override {
    sentBody = std::move(body);
    sentTimeoutMs = timeoutMs;
    co_return reply;
  }
  asio::awaitable<Result<std::optional<std::string>>> currentUserId() override { co_return user; }
  asio::awaitable<Result<std::string>> createLocalOnlyBook(std::string userId, LocalOnlyBookInput input) override {
    // Checks that the pipeline passes on the id currentUserId returned.
    EXPECT_EQ(userId, "user-1");
    stored = std::move(input);
    co_return std::string("local_1234");
  }
};

// Translates only "upload.failed"; any other key comes back as itself, so an unexpected key would
// show in a message.
std::string translate(std::string_view key) { return key == "upload.failed" ? "Upload failed" : std::string(key); }

enum class Target { Cloud, Device };

struct Outcome {
  // Starts as an error, so a pipeline that never sets a result fails the result checks.
  Result<std::string> result = Error::of("not run");
  std::vector<int> progress;
};

Outcome run(RecordingBackend& backend, ImportFile file, Target target) {
  // run returns once no work remains. The work guard in asyncPrepare keeps the loop alive while
  // the worker thread parses.
  asio::io_context loop;
  Outcome outcome;
  // Progress is posted to this loop and runs on the thread calling run, so values arrive in order
  // without a lock.
  ProgressFn progress = [&](int p) { outcome.progress.push_back(p); };
  Translate t = translate;
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        if (target == Target::Cloud) {
          auto upload = uploadFile(backend, std::move(file), progress, t);
          outcome.result = co_await std::move(upload);
        } else {
          auto upload = uploadLocalOnly(backend, std::move(file), progress, t);
          outcome.result = co_await std::move(upload);
        }
      },
      asio::detached);
  loop.run();
  return outcome;
}

ImportFile bytesFile(std::string name, std::string bytes) {
  ImportFile file;
  file.name = std::move(name);
  file.sizeBytes = bytes.size();
  file.source = std::move(bytes);
  return file;
}

// Takes the size from disk so the declared size matches the file, as a grant would report it.
ImportFile corpusFile(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(ORLAVIN_CORPUS_DIR) / name;
  ImportFile file;
  file.name = name;
  file.sizeBytes = std::filesystem::file_size(path);
  file.source = path;
  return file;
}

// The complete progress sequence of a successful import.
const std::vector<int> kAllSteps{5, 30, 60, 90, 100};

TEST(UploadFile, SendsTheCorpusTextWithItsHashLanguageAndContentsReportingEveryStep) {
  RecordingBackend backend;
  Outcome out = run(backend, corpusFile("de-alice-gutenberg.txt"), Target::Cloud);
  ASSERT_TRUE(out.result.ok()) << out.result.error().message;
  EXPECT_EQ(*out.result, "book-1");
  EXPECT_EQ(out.progress, kAllSteps);
  ASSERT_TRUE(backend.sentBody);
  const auto& body = *backend.sentBody;
  EXPECT_EQ(body["action"], "create");
  EXPECT_EQ(body["title"], "de alice gutenberg");  // a text file has no title of its own
  EXPECT_EQ(body["language"], "de");
  // An MD5 digest in hex is 32 characters.
  EXPECT_EQ(body["contentHash"].get<std::string>().size(), 32u);
  EXPECT_TRUE(body["author"].is_null());
  EXPECT_GT(body["text"].get<std::string>().size(), 150'000u);
  EXPECT_FALSE(body["toc"].empty());
  EXPECT_FALSE(body.contains("cover"));
  // The timeout grows with the body: 150,000 bytes alone add 3,000 ms through bodyBytes / 50.
  EXPECT_GT(backend.sentTimeoutMs, 10'000);
}

TEST(UploadFile, FileNameGivesTheTitleWhenTheFileHasNone) {
  // Underscores and hyphens become spaces and the extension is dropped. ".txt" leaves an empty
  // stem, which becomes "Untitled".
  const std::pair<const char*, const char*> rows[] = {{"My_Great-Book.txt", "My Great Book"}, {".txt", "Untitled"}};
  for (const auto& [name, title] : rows) {
    RecordingBackend backend;
    Outcome out = run(backend, bytesFile(name, "Some words of a book. More words follow here."), Target::Cloud);
    ASSERT_TRUE(out.result.ok()) << name << ": " << out.result.error().message;
    EXPECT_EQ((*backend.sentBody)["title"], title);
  }
}

// A Latin-1 name on disk ("Café noir.txt" written by an old system) is not UTF-8: the grant
// shows it with a replacement character, the book imports under that title, and every record
// made from it is valid text.
TEST(UploadFile, FileWhoseNameIsNotUtf8ImportsThroughItsGrant) {
  TestDir dir;
  const std::filesystem::path path = dir.path() / std::string("Caf\xe9 noir.txt");
  std::ofstream(path) << "Some words of a book. More words follow here.";
  // Granted with no display form from the host, so the name is built from the file name on disk.
  auto granted = FileGrants::instance().grant(path);
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->name, "Caf\xEF\xBF\xBD noir.txt");
  for (Target target : {Target::Cloud, Target::Device}) {
    RecordingBackend backend;
    // The granted path is what opens the file; the granted name only feeds the title and the
    // parser choice.
    Outcome out = run(backend, ImportFile{granted->name, granted->sizeBytes, granted->path, std::nullopt, std::nullopt},
                      target);
    ASSERT_TRUE(out.result.ok()) << out.result.error().message;
    const std::string title = target == Target::Cloud ? (*backend.sentBody)["title"].get<std::string>() : backend.stored->title;
    EXPECT_EQ(title, "Caf\xEF\xBF\xBD noir");
    if (backend.sentBody) {
      // nlohmann::json's dump throws on invalid UTF-8 by default, so a clean dump shows the body
      // holds valid text.
      EXPECT_NO_THROW((void)backend.sentBody->dump());
    }
  }
  // The grant table is process-wide, so the grant is dropped here rather than left for other
  // cases.
  FileGrants::instance().revoke(granted->token);
}

TEST(UploadFile, OneByteOverOneHundredMebibytesIsRefusedBeforeAnything) {
  RecordingBackend backend;
  ImportFile over = bytesFile("big.txt", "text");
  // Only the declared size counts: four real bytes declared as one over the limit are still
  // refused.
  over.sizeBytes = MAX_FILE_BYTES + 1;
  Outcome out = run(backend, over, Target::Cloud);
  ASSERT_FALSE(out.result.ok());
  EXPECT_EQ(out.result.error().message, "Upload failed");
  EXPECT_EQ(out.result.error().status, 413);
  EXPECT_TRUE(out.progress.empty());
  EXPECT_FALSE(backend.sentBody);

  ImportFile exact = bytesFile("big.txt", "text of a book");
  exact.sizeBytes = MAX_FILE_BYTES;
  // The same backend is reused; exactly MAX_FILE_BYTES passes the strict greater-than check.
  EXPECT_TRUE(run(backend, exact, Target::Cloud).result.ok());
}

TEST(UploadFile, EmptyHtmlFailsAfterParsingInBothPipelines) {
  for (Target target : {Target::Cloud, Target::Device}) {
    RecordingBackend backend;
    // HTML whose body holds only white space parses but gives blank text.
    Outcome out = run(backend, bytesFile("blank.html", "<html><body>  <p> </p></body></html>"), target);
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().message, "Upload failed");
    EXPECT_FALSE(backend.sentBody);
    EXPECT_FALSE(backend.stored);
    // The device pipeline refuses empty text before it reports the parse.
    EXPECT_EQ(out.progress, target == Target::Cloud ? std::vector<int>({5, 30}) : std::vector<int>({5}));
  }
}

TEST(UploadFile, ParserMessagePassesThrough) {
  RecordingBackend backend;
  // An EPUB without its mimetype entry fails in the parser, and the parser's own non-empty message
  // replaces the generic one.
  Outcome out = run(backend, corpusFile("broken-epub3-mimetype-missing.epub"), Target::Cloud);
  ASSERT_FALSE(out.result.ok());
  EXPECT_NE(out.result.error().message, "Upload failed");
  EXPECT_FALSE(out.result.error().message.empty());
}

TEST(UploadFile, CloudRefusalsBecomeTheDialogsMessages) {
  struct Row {
    Error refusal;
    std::string message;
    std::optional<int> status;
  };
  // A 409 with a string "error" gives the cloud's text. A non-JSON body or a non-string "error"
  // falls back to the message with the status. An error without a status keeps its own message and
  // no status.
  const Row rows[] = {
      {Error::http(409, R"({"error":"This book is already in your library"})", "HTTP 409"),
       "This book is already in your library", 409},
      {Error::http(500, "<html>oops</html>", "HTTP 500"), "Upload failed (500)", 500},
      {Error::http(400, R"({"error":42})", "HTTP 400"), "Upload failed (400)", 400},
      {Error::of("Request timed out"), "Request timed out", std::nullopt},  // passes through
  };
  for (const auto& row : rows) {
    RecordingBackend backend;
    backend.reply = row.refusal;
    Outcome out = run(backend, bytesFile("a.txt", "Some text of a book."), Target::Cloud);
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error().message, row.message);
    EXPECT_EQ(out.result.error().status, row.status);
    // Refusals come after the 90 report and before 100.
    EXPECT_EQ(out.progress, (std::vector<int>{5, 30, 60, 90}));
  }
}

TEST(UploadFile, ReplyWithoutBookIdFails) {
  // Each reply lacks a usable id: a book without one, no book at all, an array, and an empty id.
  for (nlohmann::json reply : {nlohmann::json{{"book", {{"title", "x"}}}}, nlohmann::json{{"ok", true}},
                               nlohmann::json::array(), nlohmann::json{{"book", {{"id", ""}}}}}) {
    RecordingBackend backend;
    backend.reply = reply;
    Outcome out = run(backend, bytesFile("a.txt", "Some text of a book."), Target::Cloud);
    ASSERT_FALSE(out.result.ok()) << reply.dump();
    EXPECT_EQ(out.result.error().message, "Upload failed");
  }
}

TEST(UploadFile, EpubCoverIsSentForTheCloudAndDroppedForTheDevice) {
  RecordingBackend cloud;
  Outcome sent = run(cloud, corpusFile("en-alice-gutenberg-epub2.epub"), Target::Cloud);
  ASSERT_TRUE(sent.result.ok()) << sent.result.error().message;
  const auto& body = *cloud.sentBody;
  ASSERT_TRUE(body.contains("cover"));
  // The corpus EPUB's cover has the extension jpg, which maps to image/jpeg.
  EXPECT_EQ(body["coverMime"], "image/jpeg");
  EXPECT_EQ(body["coverExt"], "jpg");
  EXPECT_GT(body["cover"].get<std::string>().size(), 1000u);
  // Only standard base64 characters and padding may appear, the original variant base64Encode
  // uses.
  EXPECT_EQ(body["cover"].get<std::string>().find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_FALSE(body["author"].is_null());

  RecordingBackend device;
  Outcome stored = run(device, corpusFile("en-alice-gutenberg-epub2.epub"), Target::Device);
  ASSERT_TRUE(stored.result.ok()) << stored.result.error().message;
  EXPECT_EQ(*stored.result, "local_1234");
  EXPECT_EQ(stored.progress, kAllSteps);
  ASSERT_TRUE(device.stored);
  // Both pipelines derive the same title and hash from the same file.
  EXPECT_EQ(device.stored->title, body["title"]);
  EXPECT_EQ(device.stored->contentHash, body["contentHash"]);
  EXPECT_FALSE(device.sentBody);
}

TEST(UploadLocalOnly, RefusesWithoutASignedInUser) {
  RecordingBackend backend;
  backend.user.reset();
  Outcome out = run(backend, bytesFile("a.txt", "Some text of a book."), Target::Device);
  ASSERT_FALSE(out.result.ok());
  EXPECT_EQ(out.result.error().message, "uploadLocalOnly: not authenticated");
  EXPECT_FALSE(backend.stored);
}

TEST(UploadFile, KnownTitleAndAuthorReplaceTheFileNameRule) {
  RecordingBackend backend;
  // The file name lacks the accent. The known title replaces the file-name rule and is sent as
  // given, and the known author is sent instead of a null.
  ImportFile file = bytesFile("Les Misrables.txt", "Some text of a book.");
  file.knownTitle = "Les Misérables";
  file.knownAuthor = "Hugo, Victor";
  ASSERT_TRUE(run(backend, file, Target::Cloud).result.ok());
  EXPECT_EQ((*backend.sentBody)["title"], "Les Misérables");
  EXPECT_EQ((*backend.sentBody)["author"], "Hugo, Victor");
}

}  // namespace
}  // namespace orlavin::library
