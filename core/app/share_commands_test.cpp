// Share cards end to end in the core: a book with a cover on the reference cloud service, a
// note of it made there, the card's texts asked through the bridge and the picture saved
// through the automated save dialog.

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <sstream>

#include "core/api/books_api.h"
#include "core/api/notes_api.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/base/test_dir.h"
#include "core/library/import_rules.h"

namespace orlavin {
namespace {

using app_testing::call;

class QuietSink final : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
};

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShareCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(account_.start(dir_.path() / "cloud"));
    api::CreateBookRequest upload{"The Quiet Harbour", "Mara Ellings", "en", "Once there was a harbour.\n\nIt was quiet.", ""};
    upload.cover = library::base64Encode(
        fileBytes(std::filesystem::path(ORLAVIN_SOURCE_DIR) / "core/share/fuzz_seeds/cover.png"));
    upload.coverMime = "image/png";
    upload.coverExt = "png";
    auto created = account_.client.run(api::books::createFromUpload(account_.client.client, upload));
    ASSERT_TRUE(created.ok()) << created.error().message;
    bookId_ = created->id;
    api::NewNote n;
    n.bookId = bookId_;
    n.page = 0;
    n.highlightedText = "once there was a harbour, and it was quiet";
    n.title = "  ";
    n.note = "";
    n.color = "blue";
    auto note = account_.client.run(api::notes::create(account_.client.client, n));
    ASSERT_TRUE(note.ok()) << note.error().message;
    noteId_ = note->id;

    CoreConfig config{dir_.path() / "app", account_.origin()};
    config.saveChooser = library::presetSaveChooser(dir_.path() / "save-to.txt");
    std::filesystem::create_directories(config.dataDir);
    core_ = std::make_unique<Core>(std::move(config), sink_);
    core_->start();
    ASSERT_NO_FATAL_FAILURE(account_.signIn(*core_));
  }

  void chooseDestination(const std::string& path) {
    std::ofstream(dir_.path() / "save-to.txt") << path << "\n";
  }

  TestDir dir_;
  app_testing::CloudAccount account_{"reader", "secret-one"};
  std::string bookId_;
  std::string noteId_;
  QuietSink sink_;
  std::unique_ptr<Core> core_;
};

TEST_F(ShareCommandsTest, TheCardNamesTheNoteAndItsBookAndIsFoundOnceTheBooksNotesWereListed) {
  // Made elsewhere: this device learns of the note through its book's list.
  auto unknown = call(*core_, "notes.shareCard", {{"noteId", noteId_}});
  EXPECT_EQ(unknown["error"]["code"], "not-found") << unknown.dump();

  auto card = call(*core_, "notes.shareCard", {{"noteId", noteId_}, {"bookId", bookId_}});
  ASSERT_EQ(card["ok"], true) << card.dump();
  const auto& c = card["result"];
  EXPECT_EQ(c["noteId"], noteId_);
  EXPECT_TRUE(c["issueLine"].get<std::string>().starts_with("\u2116\u2009I \u00b7 2")) << c["issueLine"];  // page 0: I
  EXPECT_EQ(c["quote"], "\u201cONCE there was a harbour, and it was quiet\u201d");
  EXPECT_EQ(c["reflectionTitle"], "");
  EXPECT_EQ(c["reflectionText"], "");
  EXPECT_TRUE(c["folio"].get<std::string>().starts_with("Folio 1 \u00b7 2")) << c["folio"];
  EXPECT_EQ(c["bookTitle"], "The Quiet Harbour");
  EXPECT_EQ(c["author"], "Mara Ellings");
  EXPECT_EQ(c["coverUrl"], "/covers/" + bookId_);
  EXPECT_EQ(c["fileName"], "orlavin-note-" + noteId_.substr(0, 8) + ".png");

  // Held here now: the id alone finds it.
  EXPECT_EQ(call(*core_, "notes.shareCard", {{"noteId", noteId_}})["ok"], true);
  EXPECT_EQ(call(*core_, "notes.shareCard", {{"noteId", "no-such-note"}, {"bookId", bookId_}})["error"]["code"],
            "not-found");
}

TEST_F(ShareCommandsTest, SavingWritesA1800PxPictureWhereChosenAndACancelledDialogWritesNothing) {
  const auto args = [&](std::string variant, bool share) {
    return nlohmann::json{{"noteId", noteId_}, {"bookId", bookId_}, {"variant", variant},
                          {"title", "A title of my own"}, {"author", ""},   {"share", share}};
  };
  // No destination: the dialog was cancelled.
  auto cancelled = call(*core_, "notes.saveShareCard", args("cover", false));
  ASSERT_EQ(cancelled["ok"], true) << cancelled.dump();
  EXPECT_EQ(cancelled["result"], false);

  for (const auto& [variant, share] : {std::pair<std::string, bool>{"cover", false}, {"text", true}}) {
    SCOPED_TRACE(variant);
    const auto target = dir_.path() / ("card-" + variant + ".png");
    chooseDestination(target.string());
    auto saved = call(*core_, "notes.saveShareCard", args(variant, share));
    ASSERT_EQ(saved["ok"], true) << saved.dump();
    EXPECT_EQ(saved["result"], true);
    cairo_surface_t* image = cairo_image_surface_create_from_png(target.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1800);
    cairo_surface_destroy(image);
  }
  // The cover is drawn beside the title: that card is taller than the text one's masthead.
  cairo_surface_t* cover = cairo_image_surface_create_from_png((dir_.path() / "card-cover.png").c_str());
  cairo_surface_t* text = cairo_image_surface_create_from_png((dir_.path() / "card-text.png").c_str());
  EXPECT_GT(cairo_image_surface_get_height(cover), cairo_image_surface_get_height(text));
  cairo_surface_destroy(cover);
  cairo_surface_destroy(text);

  // A place that cannot be written (its folder is a file): an error, and the file untouched.
  std::ofstream(dir_.path() / "not-a-folder") << "kept";
  chooseDestination((dir_.path() / "not-a-folder" / "card.png").string());
  auto failed = call(*core_, "notes.saveShareCard", args("text", false));
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["error"]["code"], "invalid-argument") << failed.dump();
  EXPECT_EQ(fileBytes(dir_.path() / "not-a-folder"), "kept");
}

}  // namespace
}  // namespace orlavin
