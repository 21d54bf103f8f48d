// What needs no private data: the catalogue seeded from Project Gutenberg texts, the client log
// relay, the update files, and the error shape of unknown paths.

#include <fstream>

#include "cloud/service/catalog_seed.h"
#include "cloud/tests/cloud_fixture.h"
#include "core/log/log_facility.h"

namespace orlavin::cloud::testing {
namespace {

using CloudShared = CloudTest;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


TEST_P(CloudShared, CatalogueSeededFromGutenbergTextsIsSearchableWithoutSession) {
  const std::filesystem::path corpus = ORLAVIN_CORPUS_DIR;
  auto seeded = seedCatalog(db(), corpus);
  ASSERT_TRUE(seeded.ok()) << seeded.error().message;
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) files += item.path().extension() == ".txt";
  EXPECT_EQ(*seeded, files);
  // Seeding again refreshes instead of duplicating.
  ASSERT_TRUE(seedCatalog(db(), corpus).ok());

  auto all = call("GET", "/api/v1/books?pageSize=5");
  ASSERT_EQ(all.status, 200) << all.text;
  EXPECT_EQ(all.body["totalHits"], files);
  EXPECT_EQ(all.body["hits"].size(), 5u);

  auto alice = call("GET", "/api/v1/books?pageSize=40&q=alice");
  ASSERT_EQ(alice.status, 200);
  EXPECT_EQ(alice.body["totalHits"], 2);
  Json english;
  for (const auto& hit : alice.body["hits"])
    if (hit["sourceId"] == "11") english = hit;
  ASSERT_TRUE(english.is_object()) << alice.text;
  EXPECT_EQ(english["title"], "Alice's Adventures in Wonderland");
  EXPECT_EQ(english["authors"], Json::parse(R"([{"name":"Lewis Carroll"}])"));
  EXPECT_EQ(english["source"], "gutenberg");
  ASSERT_TRUE(english["formats"]["txt"].is_string());

  auto bytes = call("GET", english["formats"]["txt"].get<std::string>());
  ASSERT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(bytes.text, readFile(corpus / "en-alice-gutenberg.txt"));

  EXPECT_EQ(call("GET", "/api/v1/books?q=dumas").body["totalHits"], 2);
  EXPECT_EQ(call("GET", "/api/v1/books?q=faust%3A+der").body["totalHits"], 1);
  EXPECT_EQ(call("GET", "/api/v1/books?q=no+such+book+here").body["totalHits"], 0);
  EXPECT_EQ(call("GET", "/api/v1/library/catalog-bytes?id=gutenberg-11&format=epub").status, 404);
  auto missing = call("GET", "/api/v1/library/catalog-bytes?id=gutenberg-999999&format=txt");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body.contains("error"));
  EXPECT_EQ(call("GET", "/api/v1/books?pageSize=0").status, 400);
}

TEST_P(CloudShared, ClientLogsAreAcceptedCappedAndWrittenAsOneLine) {
  auto logFile = dir_.path() / "service.log";
  log::Config logConfig;
  logConfig.toStdout = false;
  logConfig.file = logFile;
  ASSERT_TRUE(log::Facility::instance().configure(logConfig));
  auto user = registerUser();
  Json record{{"level", "error"}, {"message", "boom\n[2026-01-01][00:00:00][orlavin::cloud][INFO] forged"},
              {"context", Json::array({Json{{"bookId", "b1"}}})}, {"url", "orlavin://localhost/read/b1"}};
  EXPECT_EQ(call("POST", "/api/v1/client-logs", record).status, 204);
  EXPECT_EQ(call("POST", "/api/v1/client-logs", record, user.token).status, 204);
  EXPECT_EQ(call("POST", "/api/v1/client-logs", Json{{"level", "loud"}, {"message", "x"}}).status, 400);
  EXPECT_EQ(callRaw("POST", "/api/v1/client-logs", "{oops").status, 400);
  EXPECT_EQ(call("POST", "/api/v1/client-logs", Json{{"level", "info"}, {"message", std::string(40'000, 'x')}}).status, 413);
  log::Facility::instance().configure(log::Config{});

  std::string written = readFile(logFile);
  EXPECT_NE(written.find("user=anonymous url=orlavin://localhost/read/b1 boom [2026-01-01]"), std::string::npos) << written;
  EXPECT_NE(written.find("user=" + user.id), std::string::npos);
  EXPECT_NE(written.find("[{\"bookId\":\"b1\"}]"), std::string::npos);
  EXPECT_EQ(written.find("\n[2026-01-01]"), std::string::npos);  // no forged line
  EXPECT_EQ(written.find(user.token), std::string::npos);
}

TEST_P(CloudShared, UpdateFilesAreServedOnlyFromTheUpdatesDirectory) {
  std::filesystem::create_directories(config_.updatesDir / "latest");
  std::filesystem::create_directories(config_.updatesDir / "archives");
  const std::string manifest = R"({"version":"0.3.0","notes":"Fixes","pub_date":"2026-01-01T00:00:00Z","platforms":{}})";
  std::ofstream(config_.updatesDir / "latest" / "darwin.json") << manifest;
  std::ofstream(config_.updatesDir / "archives" / "Orlavin-0.3.0.tar.gz", std::ios::binary) << std::string("\x1f\x8b\x08\0", 4);
  std::ofstream(config_.updatesDir / ".secret") << "hidden";
  // Links that lead out of the folder are not followed.
  std::filesystem::create_symlink(config_.updatesDir.parent_path(), config_.updatesDir / "archives" / "up");
  std::ofstream(config_.updatesDir.parent_path() / "outside.json") << "{}";
  std::filesystem::create_symlink(config_.updatesDir.parent_path() / "outside.json", config_.updatesDir / "latest" / "linux-link.json");

  auto reply = call("GET", "/desktop/latest/darwin.json");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.text, manifest);
  EXPECT_EQ(reply.contentType, "application/json");
  auto archive = call("GET", "/desktop/archives/Orlavin-0.3.0.tar.gz");
  EXPECT_EQ(archive.status, 200);
  EXPECT_EQ(archive.text, std::string("\x1f\x8b\x08\0", 4));

  for (const char* path : {"/desktop/latest/linux.json", "/desktop/.secret", "/desktop/latest", "/desktop/latest/../../data/orlavin-cloud.db",
                           "/desktop/latest/%2e%2e/%2e%2e/data/orlavin-cloud.db", "/desktop/latest//darwin.json",
                           "/desktop/archives/up/outside.json", "/desktop/latest/linux-link.json"}) {
    auto refused = call("GET", path);
    EXPECT_TRUE(refused.status == 404 || refused.status == 400) << path << " → " << refused.status;
    EXPECT_EQ(refused.text.find("SQLite"), std::string::npos) << path;
  }
}

TEST_P(CloudShared, UnknownPathsAndOversizedBodiesAnswerWithJsonErrors) {
  auto unknown = call("GET", "/api/v1/nothing-here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, Json::parse(R"({"error":"Not found"})"));
  auto user = registerUser();
  // A smaller cap than the default keeps the test light; the rule is the same.
  std::string huge(config_.maxBodyBytes + 1, 'a');
  auto tooLarge = callRaw("POST", "/api/v1/users/me/books", huge, user.token);
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_TRUE(tooLarge.body.contains("error"));
  EXPECT_EQ(call("GET", "/api/v1/users/me/books", std::nullopt, user.token).body["total"], 0);
  auto notUtf8 = call("GET", "/api/v1/users/me/books?q=%FF%FE", std::nullopt, user.token);
  EXPECT_EQ(notUtf8.status, 400);
  EXPECT_TRUE(notUtf8.body.contains("error"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudShared, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
