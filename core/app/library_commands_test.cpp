// The upload dialog's commands over the bridge against a loopback cloud: files reach the
// pipelines only through a grant, the dialog's own checks run before any pipeline, progress
// arrives as events and a refusal keeps its status.

#include "core/app/library_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/app/command_test_support.h"
#include "core/library/file_grants.h"
#include "core/net/test_server.h"

namespace orlavin {
namespace {

class ImportCommandsTest : public ::testing::Test, public app_testing::CommandHarness {
 protected:
  ImportCommandsTest()
      : CommandHarness([](std::string_view key) {
          return key == "upload.failed" ? std::string("Upload failed") : std::string(key);
        }) {
    maxRounds = 6000;
  }

  void SetUp() override {
    registry.setApiOrigin(server.origin());
    registerLibraryCommands(ctx);
  }

  std::string grant(const std::filesystem::path& file) {
    auto granted = library::FileGrants::instance().grant(file);
    EXPECT_TRUE(granted) << file;
    return granted ? granted->token : std::string();
  }

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<int> progressOf(const std::string& token) const {
    std::vector<int> out;
    for (const auto& [event, data] : events.events)
      if (event == "import.progress" && data["token"] == token) out.push_back(data["progress"]);
    return out;
  }

  net::testing::TestServer server;
};

TEST_F(ImportCommandsTest, OnlyAGrantedFileIsImportedAndTheGrantEndsWithTheImport) {
  // A token the host never granted, such as a path the page made up, opens nothing.
  for (const char* token : {"/etc/passwd", "no-such-token"}) {
    auto reply = call("import.upload", {{"token", token}, {"localOnly", false}});
    EXPECT_EQ(reply["ok"], false) << token;
    EXPECT_EQ(call("import.describeFile", {{"token", token}})["ok"], false) << token;
  }
  EXPECT_TRUE(server.requests().empty());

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
  EXPECT_EQ(sent["language"], "de");
  // Imported once: the grant is gone.
  EXPECT_EQ(call("import.describeFile", {{"token", token}})["ok"], false);
}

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

TEST_F(ImportCommandsTest, ACloudCoverIsFetchedWithTheSessionAndOnlyForAPlainBookId) {
  server.reply("GET", "/api/v1/books/b-1/cover", {200, std::string("\x89PNG\r\n\x1a\n", 8), "image/png"});
  server.reply("GET", "/api/v1/books/b-2/cover", 404, R"({"error":"No cover"})");
  server.reply("GET", "/api/v1/books/b-3/cover", {200, "<html></html>", "text/html"});
  auto cover = call("library.coverImage", {{"bookId", "b-1"}});
  ASSERT_EQ(cover["ok"], true) << cover.dump();
  EXPECT_EQ(cover["result"], (nlohmann::json{{"mime", "image/png"}, {"base64", "iVBORw0KGgo="}}));
  for (const char* id : {"b-2", "b-3"}) EXPECT_TRUE(call("library.coverImage", {{"bookId", id}})["result"].is_null()) << id;
  const auto asked = server.requests().size();
  // Nothing that could name another cloud path, and no request for a book kept on this device.
  for (const char* id : {"../auth/me", "b-1/../../x", "b 1", "", "local_1234"})
    EXPECT_TRUE(call("library.coverImage", {{"bookId", id}})["result"].is_null()) << id;
  EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace
}  // namespace orlavin
