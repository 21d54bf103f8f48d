// The upload dialog's commands over the bridge against a loopback cloud: files reach the
// pipelines only through a grant, the dialog's own checks run before any pipeline, progress
// arrives as events and a refusal keeps its status.

#include "core/app/library_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/analytics/recording_client.h"
#include "core/app/command_test_support.h"
#include "core/library/cloud_cover.h"
#include "core/library/file_grants.h"
#include "core/net/test_server.h"

namespace orlavin {
namespace {

// The translator maps "upload.failed" to "Upload failed" and returns every other key as its own
// text. Replies can therefore be compared against keys such as "upload.emptyFile".
class ImportCommandsTest : public ::testing::Test, public app_testing::CommandHarness {
 protected:
  ImportCommandsTest()
      : CommandHarness([](std::string_view key) {
          return key == "upload.failed" ? std::string("Upload failed") : std::string(key);
        }) {
    maxRounds = 6000;
  }

  // The API origin must point at the loopback server before registration, since the backend and
  // pipelines send their requests through this registry.
  void SetUp() override {
    registry.setApiOrigin(server.origin());
    registerLibraryCommands(ctx);
  }

  // Grants go into the process-wide FileGrants, so tokens from one test can outlive it. A failed
  // grant yields an empty token, which any lookup then refuses.
  std::string grant(const std::filesystem::path& file) {
    auto granted = library::FileGrants::instance().grant(file);
    EXPECT_TRUE(granted) << file;
    return granted ? granted->token : std::string();
  }

  // Written in binary so bytes such as the "\r\n" in a row reach the disk as given.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The percentages of the import.progress events for one token, in the order they were emitted.
  std::vector<int> progressOf(const std::string& token) const {
    std::vector<int> out;
    for (const auto& [event, data] : events.events)
      if (event == "import.progress" && data["token"] == token) out.push_back(data["progress"]);
    return out;
  }

  net::testing::TestServer server;
};

// Neither a path nor an unknown token reaches the cloud: both describe and upload fail before any
// request.
TEST_F(ImportCommandsTest, OnlyAGrantedFileIsImportedAndTheGrantEndsWithTheImport) {
  // A token the host never granted, such as a path the page made up, opens nothing.
  for (const char* token : {"/etc/passwd", "no-such-token"}) {
    auto reply = call("import.upload", {{"token", token}, {"localOnly", false}});
    EXPECT_EQ(reply["ok"], false) << token;
    EXPECT_EQ(call("import.describeFile", {{"token", token}})["ok"], false) << token;
  }
  EXPECT_TRUE(server.requests().empty());

  // The reply is registered before the upload so the POST finds it; the id "b-9" then comes back
  // as the result.
  server.reply("POST", "/api/v1/users/me/books", 200, R"({"book":{"id":"b-9"}})");
  const std::string token = grant(std::filesystem::path(ORLAVIN_CORPUS_DIR) / "de-alice-gutenberg.txt");
  auto described = call("import.describeFile", {{"token", token}});
  ASSERT_EQ(described["ok"], true) << described.dump();
  EXPECT_EQ(described["result"]["name"], "de-alice-gutenberg.txt");
  EXPECT_EQ(described["result"]["sizeBytes"], 188052);
  EXPECT_TRUE(described["result"]["error"].is_null());

  auto reply = call("import.upload", {{"token", token}, {"localOnly", false}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["result"]["bookId"], "b-9");
  EXPECT_EQ(progressOf(token), (std::vector<int>{5, 30, 60, 90, 100}));
  const auto sent = nlohmann::json::parse(server.requests().back().body);
  // The body the cloud received names the language the pipeline found for the text.
  EXPECT_EQ(sent["language"], "de");
  // Imported once: the grant is gone.
  EXPECT_EQ(call("import.describeFile", {{"token", token}})["ok"], false);
}

// The blank text passes describe, which checks only name and size, but fails upload's emptiness
// check. The .docx fails both with the same message. Neither reports progress or sends a request.
TEST_F(ImportCommandsTest, TheDialogsChecksComeBeforeAnyPipeline) {
  struct Row {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const Row rows[] = {
      {"blank.txt", " \r\n\t  \n", "upload.emptyFile"},
      {"notes.docx", "Some words.", "upload.unsupported: .docx"},
  };
  for (const auto& row : rows) {
    const std::string token = grant(write(row.name, row.bytes));
    EXPECT_EQ(call("import.describeFile", {{"token", token}})["result"]["error"],
              row.name == "blank.txt" ? nlohmann::json() : nlohmann::json(row.message))
        << row.name;  // a blank text file is only found out when the import starts
    auto reply = call("import.upload", {{"token", token}, {"localOnly", false}});
    ASSERT_EQ(reply["ok"], false) << row.name;
    EXPECT_EQ(reply["error"]["message"], row.message);
    EXPECT_TRUE(progressOf(token).empty()) << row.name;
  }
  EXPECT_TRUE(server.requests().empty());
}

// The 409 body's own error text becomes the message. The HTML body of the 500 gives the translated
// fallback with the status, "Upload failed (500)". Both keep their status in error.status.
TEST_F(ImportCommandsTest, ARefusalKeepsItsStatusSoTheDialogCanTellADuplicate) {
  struct Row {
    int status;
    std::string body;
    std::string message;
  };
  const Row rows[] = {
      {409, R"j({"error":"This book is already in your library (same ISBN)"})j", "This book is already in your library (same ISBN)"},
      {500, "<html>down</html>", "Upload failed (500)"},
  };
  for (const auto& row : rows) {
    server.reply("POST", "/api/v1/users/me/books", row.status, row.body);
    const std::string token = grant(write("short.txt", "A short book of a few words."));
    auto reply = call("import.upload", {{"token", token}, {"localOnly", false}});
    ASSERT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["message"], row.message);
    EXPECT_EQ(reply["error"]["status"], row.status);
    // A refused import can be tried again with the same choice.
    EXPECT_EQ(call("import.describeFile", {{"token", token}})["ok"], true);
  }
}

// The broken EPUB fails in parsing: start, then fail, with a reason equal to the first 200
// characters of the message. The later upload adds start and success. Its size of 28 is the length
// of the written text, and the upper-case ".TXT" still reports format "txt".
TEST_F(ImportCommandsTest, AnUploadSendsStartThenItsOutcomeAndAFailureStillReachesTheDialog) {
  auto recorder = std::make_shared<analytics::testing::RecordingClient>();
  registry.setAnalyticsClient(recorder);
  const auto broken = std::filesystem::path(ORLAVIN_CORPUS_DIR) / "broken-epub3-mimetype-missing.epub";
  const auto brokenSize = static_cast<std::int64_t>(std::filesystem::file_size(broken));

  auto failed = call("import.upload", {{"token", grant(broken)}, {"localOnly", false}});
  ASSERT_EQ(failed["ok"], false);
  const std::string reason = failed["error"]["message"];
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason, "Upload failed");  // the parser's own message, as the dialog shows it
  ASSERT_EQ(recorder->names(), (std::vector<std::string>{"upload-start", "upload-fail"}));
  EXPECT_EQ(recorder->sent()[0].properties, (nlohmann::json{{"format", "epub"}, {"sizeBytes", brokenSize}}));
  EXPECT_EQ(recorder->sent()[1].properties, (nlohmann::json{{"format", "epub"}, {"reason", reason.substr(0, 200)}}));

  server.reply("POST", "/api/v1/users/me/books", 200, R"({"book":{"id":"b-7"}})");
  ASSERT_EQ(call("import.upload", {{"token", grant(write("short.TXT", "A short book of a few words."))}, {"localOnly", false}})["ok"],
            true);
  ASSERT_EQ(recorder->sent().size(), 4u);
  EXPECT_EQ(recorder->sent()[2].event, "upload-start");
  EXPECT_EQ(recorder->sent()[3].event, "upload-success");
  EXPECT_EQ(recorder->sent()[3].properties, (nlohmann::json{{"format", "txt"}, {"sizeBytes", 28}, {"bookId", "b-7"}}));
}

// The desktop's chooser: answers on a thread of its own, as the host's dialog does.
class ChooserStandIn final : public library::FileChooser {
 public:
  std::optional<Choice> answer;
  std::string title;
  std::vector<std::string> extensions;

  // Copies the answer when called, so resetting it later does not change a reply already on its
  // way. Title and extensions are kept for the test to inspect.
  void choose(std::string t, std::vector<std::string> e, std::function<void(std::optional<Choice>)> done) override {
    title = std::move(t);
    extensions = std::move(e);
    // Answers from a detached thread, so the command must resume on the core loop by itself.
    std::thread([done = std::move(done), answer = answer] { done(answer); }).detach();
  }
};

// Without a chooser the command fails. After registering again with one, the display name from the
// chooser is what describe reports, the token holds no slash, and a cancel answers ok with a null
// result.
TEST_F(ImportCommandsTest, TheChosenFileIsGrantedAndDescribedAndWithoutAChooserTheCommandFails) {
  EXPECT_EQ(call("import.chooseFile", nlohmann::json::object())["error"]["message"], "No file chooser is available here");

  auto chooser = std::make_shared<ChooserStandIn>();
  ctx.fileChooser = chooser;  // registered again: the handlers replace the first ones
  registerLibraryCommands(ctx);
  // The name on disk is not UTF-8; the chooser hands the name the desktop shows.
  const auto file = write("Caf\xe9.txt", "A short book of a few words.");
  chooser->answer = library::FileChooser::Choice{file, "Caf\xef\xbf\xbd.txt"};
  auto chosen = call("import.chooseFile", nlohmann::json::object());
  ASSERT_EQ(chosen["ok"], true) << chosen.dump();
  EXPECT_EQ(chosen["result"]["name"], "Caf\xef\xbf\xbd.txt");
  EXPECT_EQ(chosen["result"]["sizeBytes"], 28);
  EXPECT_EQ(chooser->title, "upload.title");
  EXPECT_NE(std::find(chooser->extensions.begin(), chooser->extensions.end(), ".epub"), chooser->extensions.end());
  // The token is a grant: the file behind it can be described and imported, and is not a path.
  const std::string token = chosen["result"]["token"];
  EXPECT_EQ(token.find('/'), std::string::npos);
  EXPECT_EQ(call("import.describeFile", {{"token", token}})["result"]["name"], "Caf\xef\xbf\xbd.txt");

  chooser->answer.reset();
  auto cancelled = call("import.chooseFile", nlohmann::json::object());
  ASSERT_EQ(cancelled["ok"], true);
  EXPECT_TRUE(cancelled["result"].is_null());
}

TEST_F(ImportCommandsTest, ACloudCoverIsFetchedWithTheSessionAndOnlyForAPlainBookId) {
  // Runs one fetch on the loop. The outer optional records that the completion ran; the inner one
  // is the cover, if any.
  auto cover = [&](std::string bookId) {
    std::optional<std::optional<library::CloudCover>> got;
    asio::co_spawn(loop, library::fetchCloudCover(http, std::move(bookId)),
                   [&](std::exception_ptr, std::optional<library::CloudCover> c) { got = std::move(c); });
    runUntil([&] { return got.has_value(); });
    return got.value_or(std::nullopt);
  };
  // Only the first reply yields a cover. The 404 and the HTML body both give none.
  server.reply("GET", "/api/v1/books/b-1/cover", {200, std::string("\x89PNG\r\n\x1a\n", 8), "image/png"});
  server.reply("GET", "/api/v1/books/b-2/cover", 404, R"({"error":"No cover"})");
  server.reply("GET", "/api/v1/books/b-3/cover", {200, "<html></html>", "text/html"});
  auto png = cover("b-1");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->mime, "image/png");
  EXPECT_EQ(png->bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  for (const char* id : {"b-2", "b-3"}) EXPECT_FALSE(cover(id)) << id;
  const auto asked = server.requests().size();
  // Nothing that could name another cloud path, and no request for a book kept on this device.
  for (const char* id : {"../auth/me", "b-1/../../x", "b 1", "", "local_1234"}) EXPECT_FALSE(cover(id)) << id;
  EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace
}  // namespace orlavin
