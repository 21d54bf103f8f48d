// Reading notes end to end in the core: a book on the reference cloud service, opened and laid
// out through the reader's commands (the page-render probe answered here as the interface
// would), notes made, underlined, edited, deleted, grouped and jumped to through the bridge
// commands, with the cloud cut off and brought back where the test needs it.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "core/api/notes_api.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/app/cloud_reader_test.h"
#include "core/app/interface_stand_in.h"
#include "core/base/test_dir.h"
#include "core/i18n/catalogue.h"
#include "core/sync/sync_test_support.h"

namespace orlavin {
namespace {

using namespace std::chrono_literals;
using app_testing::call;
using app_testing::InterfaceStandIn;
using app_testing::pageShown;
using app_testing::pageText;
using app_testing::ready;

// Eighty paragraphs of about 75 characters.
std::string bookText() { return app_testing::numberedParagraphs(80); }

// The paragraphs of the page shown with each note run written "[label:text]" (the book is
// ASCII: bytes count as UTF-16 units).
std::vector<std::string> underlined(const nlohmann::json& fields, const nlohmann::json& notes,
                                    const std::map<std::string, std::string>& labels) {
  // Rebuilds each paragraph from the notes state's segments, which must match the page's
  // classified paragraphs one for one, so any change in how notes split the text shows up as a
  // different string.
  std::vector<std::string> out;
  const auto& paragraphs = fields["classifiedParagraphs"];
  EXPECT_EQ(notes["pageNumber"], pageShown(fields));
  // A count mismatch is reported here, and the loop below then stops at the shorter list instead
  // of reading past it.
  EXPECT_EQ(notes["paragraphs"].size(), paragraphs.size());
  for (std::size_t i = 0; i < paragraphs.size() && i < notes["paragraphs"].size(); ++i) {
    const std::string display = paragraphs[i]["display"];
    std::string shown;
    for (const auto& s : notes["paragraphs"][i]["segments"]) {
      // start and end index the paragraph's display text: start 19 and end 30 cut out the 11 bytes
      // that begin at byte 19.
      const int start = s["start"], end = s["end"];
      const std::string piece = display.substr(start, end - start);
      // A segment that carries no note is plain text and is copied as it stands.
      if (s["noteId"].is_null()) {
        shown += piece;
      } else {
        // A note id missing from the labels is written "?", so an unexpected note still shows up
        // in the comparison.
        auto label = labels.find(s["noteId"].get<std::string>());
        shown += "[" + (label == labels.end() ? std::string("?") : label->second) + ":" + piece + "]";
      }
    }
    out.push_back(shown);
  }
  return out;
}

// The line up to its last words (how the paragraph's end is written is the page's business).
std::string opening(const std::string& line) {
  // When the phrase is absent, find gives npos and substr keeps the whole line.
  const auto cut = line.find(" a little");
  return line.substr(0, cut);
}

std::vector<std::string> idsOf(const nlohmann::json& state) {
  std::vector<std::string> out;
  // The ids follow the order of the state's notes list, so the comparisons check order as well as
  // membership.
  for (const auto& row : state["notes"]) out.push_back(row["note"]["id"]);
  return out;
}

class NotesCommandsTest : public app_testing::CloudReaderTest {
 protected:
  // The base fixture is given the eighty-paragraph text as its book.
  NotesCommandsTest() : CloudReaderTest(bookText()) {}

  // A note stored by an older version: a page, no offsets.
  api::Note cloudNote(int page, const std::string& passage) {
    // Made straight through the cloud's API, not through the core, with a page but no start or end
    // offsets.
    api::NewNote n;
    n.bookId = bookId_;
    n.page = page;
    n.highlightedText = passage;
    n.color = "green";
    auto created = client_.run(api::notes::create(client_.client, n));
    EXPECT_TRUE(created.ok());
    // A failed create has already been reported by the expectation; the empty Note lets the test
    // reach its next check.
    return created.ok() ? *created : api::Note{};
  }

  std::vector<api::Note> cloudList() {
    auto listed = client_.run(api::notes::listByBook(client_.client, bookId_));
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? *listed : std::vector<api::Note>{};
  }
  std::vector<api::Note> cloudListOnce(const std::function<bool(const std::vector<api::Note>&)>& done) {
    // Writes reach the cloud after the command has returned, so the listing is retried through
    // eventually with this predicate.
    return app_testing::eventually([&] { return cloudList(); }, done);
  }

  nlohmann::json reader() {
    auto reply = call(*core_, "notes.reader", {{"bookId", bookId_}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    return reply["result"];
  }

  // The create arguments of the passage's first occurrence in the book.
  nlohmann::json selection(const std::string& passage, const std::string& note = "", const std::string& color = "") {
    // Offsets are byte positions of the first occurrence in the text, which equal UTF-16 positions
    // because the book is ASCII. A passage found at byte 10 with 11 bytes gives rawStart 10 and
    // rawEnd 21.
    const auto at = text_.find(passage);
    EXPECT_NE(at, std::string::npos) << passage;
    return {{"bookId", bookId_}, {"highlightedText", passage}, {"rawStart", static_cast<int>(at)},
            {"rawEnd", static_cast<int>(at + passage.size())}, {"note", note}, {"title", ""}, {"color", color}};
  }
};

TEST_F(NotesCommandsTest, NotesMadeFromTheSelectionAreUnderlinedWithTheEarlierStartKeepingOverlaps) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  EXPECT_TRUE(reader()["notes"].empty());
  EXPECT_EQ(call(*core_, "notes.reader", {{"bookId", "another-book"}})["error"]["code"], "not-found");

  // Made in this order, the later one starts first in the text.
  auto second = call(*core_, "notes.create", selection("here. It has", "", "blue"));
  // "begins here" starts before "here. It has", so this note, made second, comes first in the
  // text; the two share "here".
  auto first = call(*core_, "notes.create", selection("begins here", "a thought"));
  ASSERT_EQ(second["ok"], true) << second.dump();
  ASSERT_EQ(first["ok"], true) << first.dump();
  EXPECT_EQ(first["result"]["page"], 1) << "stored with the page shown";
  // The note was made with an empty colour and is stored as yellow.
  EXPECT_EQ(first["result"]["color"], "yellow");
  EXPECT_EQ(first["result"]["startOffset"], static_cast<int>(text_.find("begins here")));
  const std::string a = first["result"]["id"], b = second["result"]["id"];

  auto state = reader();
  // The test expects b before a, the order they were made in, even though a starts earlier in the
  // text.
  EXPECT_EQ(idsOf(state), (std::vector<std::string>{b, a}));
  EXPECT_EQ(state["notes"][0]["page"], 1);
  // b was made blue, and the state carries that colour's display value.
  EXPECT_EQ(state["notes"][0]["colorValue"], "#3b82f6");
  EXPECT_EQ(state["pageNoteIds"], nlohmann::json::array({b, a}));
  EXPECT_EQ(state["loading"], false);
  const auto shown = underlined(ui_.fields(), state, {{a, "A"}, {b, "B"}});
  ASSERT_FALSE(shown.empty());
  // The shared "here" goes to A, the earlier start, and B keeps only the rest of its range.
  EXPECT_EQ(opening(shown[0]), "Paragraph 1 [A:begins here][B:. It has] a second sentence that runs on");

  // The editor's failures leave everything as it was, and say so.
  struct Refusal {
    const char* name;
    std::string command;
    nlohmann::json args;
    std::string code;
  } refusals[] = {
      {"half a range", "notes.create",
       {{"bookId", bookId_}, {"highlightedText", "x"}, {"rawStart", 3}, {"note", ""}, {"title", ""}, {"color", ""}},
       "invalid-argument"},
      {"a colour the cloud refuses", "notes.create", selection("Paragraph 2 begins", "typed text", std::string(101, 'c')),
       "invalid-argument"},
      {"an edit of a note nobody holds", "notes.edit", {{"noteId", "no-such-note"}, {"note", "typed text"}}, "not-found"},
  };
  // Each refusal compares the notes with the state taken earlier, so a failed command must not
  // add, change or drop a note locally.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto reply = call(*core_, r.command, r.args);
    ASSERT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], r.code);
    EXPECT_FALSE(reply["error"]["message"].get<std::string>().empty());
    EXPECT_EQ(reader()["notes"], state["notes"]);
  }
  // The reader's notes state is not left loading after the refusals.
  EXPECT_EQ(ui_.state("notes.readerChanged")["loading"], false);
  // Only the two notes made above reached the cloud.
  EXPECT_EQ(cloudList().size(), 2u) << "nothing is left queued for the refused note";

  // One call changes both the text and the colour.
  auto edited = call(*core_, "notes.edit", {{"noteId", a}, {"note", "a better thought"}, {"color", "pink"}});
  ASSERT_EQ(edited["ok"], true) << edited.dump();
  EXPECT_EQ(edited["result"]["note"], "a better thought");
  // Index 1 is a, since b is listed first.
  EXPECT_EQ(reader()["notes"][1]["colorValue"], "#d946a8");

  // Deleting the note that starts first hands the shared part to the other.
  ASSERT_EQ(call(*core_, "notes.delete", {{"noteId", a}})["ok"], true);
  // With a gone, b's full range "here. It has" is underlined again.
  EXPECT_EQ(idsOf(reader()), std::vector<std::string>{b});
  EXPECT_EQ(opening(underlined(ui_.fields(), ui_.state("notes.readerChanged"), {{b, "B"}})[0]),
            "Paragraph 1 begins [B:here. It has] a second sentence that runs on");
  // The delete reaches the cloud after the command has returned, hence the polling.
  auto listed = cloudListOnce([](const auto& l) { return l.size() == 1; });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, b);

  // The next page holds neither.
  ASSERT_NO_FATAL_FAILURE(goToPage(2));
  // The notes state follows the page turn after goToPage returns, so the test waits until it
  // reports page 2.
  ASSERT_TRUE(ui_.waitForState("notes.readerChanged", [](const nlohmann::json& s) { return s["pageNumber"] == 2; }));
  EXPECT_TRUE(ui_.state("notes.readerChanged")["pageNoteIds"].empty());
}

TEST_F(NotesCommandsTest, ANoteWithoutOffsetsStaysOnItsStoredPageWithoutPageLabelOrJump) {
  // A page-3 note without offsets, made on the cloud before the book opens.
  const auto old = cloudNote(3, "Paragraph 9 begins here.");
  ASSERT_NO_FATAL_FAILURE(openBook());
  auto state = reader();
  ASSERT_EQ(state["notes"].size(), 1u);
  // Without offsets the entry has no page label, even though the stored page is 3.
  EXPECT_TRUE(state["notes"][0]["page"].is_null()) << "no page label";
  EXPECT_EQ(state["notes"][0]["colorValue"], "#2e9e5a");

  // A jump needs a range: the reply is null and the reader stays on page 1, while an unknown id
  // gives not-found.
  auto jumped = call(*core_, "notes.jump", {{"noteId", old.id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_TRUE(jumped["result"].is_null());
  EXPECT_EQ(pageShown(ui_.fields()), 1) << "the reader did not move";
  EXPECT_EQ(call(*core_, "notes.jump", {{"noteId", "no-such-note"}})["error"]["code"], "not-found");

  ASSERT_NO_FATAL_FAILURE(goToPage(3));
  ASSERT_TRUE(ui_.waitForState("notes.readerChanged", [](const nlohmann::json& s) { return s["pageNumber"] == 3; }));
  // The stored page alone still puts the note on page 3's list.
  EXPECT_EQ(ui_.state("notes.readerChanged")["pageNoteIds"], nlohmann::json::array({old.id}));
  // With no range, no segment carries its id, so no bracket appears.
  for (const auto& line : underlined(ui_.fields(), ui_.state("notes.readerChanged"), {})) {
    EXPECT_EQ(line.find('['), std::string::npos) << "nothing to underline without a range: " << line;
  }

  // Grouped by chapter it has none; by time it is under its day.
  auto byChapter = call(*core_, "notes.groups", {{"bookId", bookId_}, {"mode", "chapter"}, {"dateLocale", "de"}});
  ASSERT_EQ(byChapter["ok"], true) << byChapter.dump();
  ASSERT_EQ(byChapter["result"].size(), 1u);
  EXPECT_EQ(byChapter["result"][0]["key"], "unsorted");
  EXPECT_EQ(byChapter["result"][0]["heading"], i18n::tWithMessages("de", "notes.unknownChapter"));
  // An unknown date locale still yields one group with a non-empty heading.
  auto byTime = call(*core_, "notes.groups", {{"bookId", bookId_}, {"mode", "time"}, {"dateLocale", "xx-unknown"}});
  ASSERT_EQ(byTime["ok"], true) << byTime.dump();
  ASSERT_EQ(byTime["result"].size(), 1u);
  EXPECT_EQ(byTime["result"][0]["notes"][0]["note"]["id"], old.id);
  EXPECT_FALSE(byTime["result"][0]["heading"].get<std::string>().empty());

  auto editing = call(*core_, "notes.editorStart", {{"noteId", old.id}});
  ASSERT_EQ(editing["ok"], true) << editing.dump();
  EXPECT_EQ(editing["result"]["color"], "green");
  // With no noteId the editor starts from defaults: yellow, an empty title and four colours with
  // yellow first.
  auto fresh = call(*core_, "notes.editorStart", nlohmann::json::object());
  ASSERT_EQ(fresh["ok"], true) << fresh.dump();
  EXPECT_EQ(fresh["result"]["color"], "yellow");
  EXPECT_EQ(fresh["result"]["title"], "");
  ASSERT_EQ(fresh["result"]["colors"].size(), 4u);
  EXPECT_EQ(fresh["result"]["colors"][0], (nlohmann::json{{"key", "yellow"}, {"value", "#d4a017"}}));

  // The home tab lists it with its book.
  auto all = call(*core_, "notes.all", {{"page", 1}, {"pageSize", 12}, {"time", "all"}, {"q", " "}, {"lang", "all"}});
  ASSERT_EQ(all["ok"], true) << all.dump();
  EXPECT_EQ(all["result"]["total"], 1);
  ASSERT_EQ(all["result"]["notes"].size(), 1u);
  EXPECT_EQ(all["result"]["notes"][0]["bookTitle"], "A Book");
  EXPECT_EQ(all["result"]["notes"][0]["page"], 3);
  // "decade" is not a time range, so the command refuses it before loading.
  EXPECT_EQ(call(*core_, "notes.all", {{"page", 1}, {"pageSize", 12}, {"time", "decade"}, {"q", ""}, {"lang", "all"}})["error"]["code"],
            "invalid-argument");
}

TEST_F(NotesCommandsTest, ANoteMadeOnPage12OpensWhereItsPassageIsAfterTheBookIsLaidOutAnew) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  // The book needs at least twelve pages for the passage to sit on page 12.
  ASSERT_GE(ui_.fields()["totalPages"].get<int>(), 12);
  ASSERT_NO_FATAL_FAILURE(goToPage(12));
  std::smatch found;
  const std::string onPage = pageText(ui_.fields());
  // The passage is whichever paragraph opens on page 12 in this layout, so no paragraph number is
  // hard-coded.
  ASSERT_TRUE(std::regex_search(onPage, found, std::regex("Paragraph [0-9]+ begins here\\.")));
  const std::string passage = found.str();
  ASSERT_EQ(reader()["notes"].size(), 0u);
  auto made = call(*core_, "notes.create", selection(passage, "page twelve"));
  ASSERT_EQ(made["ok"], true) << made.dump();
  EXPECT_EQ(made["result"]["page"], 12);
  const std::string id = made["result"]["id"];

  // Smaller pages: the passage moves further on; the note follows it, its stored page stays.
  ASSERT_NO_FATAL_FAILURE(goToPage(1));
  // Fewer characters per page and a shorter box lay the book out on more than 20 pages, which
  // pushes the passage past page 12.
  ui_.pageChars = 250;
  call(*core_, "reader.setContentBox", {{"width", 664}, {"height", 600}});
  ASSERT_TRUE(ui_.waitForReader([](const nlohmann::json& f) { return ready(f) && f["totalPages"].get<int>() > 20; }))
      << ui_.fields().dump();
  auto jumped = call(*core_, "notes.jump", {{"noteId", id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  // The jump returns the page the passage now sits on.
  const int moved = jumped["result"];
  EXPECT_GT(moved, 12);
  EXPECT_EQ(pageShown(ui_.fields()), moved);
  EXPECT_NE(pageText(ui_.fields()).find(passage), std::string::npos);
  auto state = reader();
  EXPECT_EQ(state["notes"][0]["page"], moved);
  // The entry's page follows the layout, while the stored note keeps page 12.
  EXPECT_EQ(state["notes"][0]["note"]["page"], 12);
  EXPECT_EQ(state["pageNoteIds"], nlohmann::json::array({id}));

  // Back to the first layout: page 12 again.
  ui_.pageChars = 400;
  // The first layout again: 400 characters per page and an 856-high box give fewer than 20 pages.
  call(*core_, "reader.setContentBox", {{"width", 664}, {"height", 856}});
  ASSERT_TRUE(ui_.waitForReader([](const nlohmann::json& f) { return ready(f) && f["totalPages"].get<int>() < 20; }));
  jumped = call(*core_, "notes.jump", {{"noteId", id}});
  ASSERT_EQ(jumped["ok"], true) << jumped.dump();
  EXPECT_EQ(jumped["result"], 12);
  EXPECT_EQ(pageShown(ui_.fields()), 12);
  EXPECT_NE(pageText(ui_.fields()).find(passage), std::string::npos);
}

TEST_F(NotesCommandsTest, ANoteMadeOfflineShowsAtOnceAndTakesItsCloudIdWhenSent) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_TRUE(reader()["notes"].empty());
  // With the cloud stopped, the create happens only on the device.
  cloud_->stop();

  auto made = call(*core_, "notes.create", selection("second sentence", "offline thought", "pink"));
  ASSERT_EQ(made["ok"], true) << made.dump();
  const std::string tempId = made["result"]["id"];
  // Until it is sent, the note carries an id that begins "temp_".
  EXPECT_TRUE(tempId.starts_with("temp_"));
  auto shown = ui_.state("notes.readerChanged");
  ASSERT_EQ(shown["notes"].size(), 1u);
  // The note shows at once, underlined, before any reply from the cloud.
  EXPECT_EQ(shown["notes"][0]["note"], made["result"]);
  EXPECT_EQ(shown["pageNoteIds"], nlohmann::json::array({tempId}));
  EXPECT_EQ(opening(underlined(ui_.fields(), shown, {{tempId, "N"}})[0]),
            "Paragraph 1 begins here. It has a [N:second sentence] that runs on");

  cloud_->start();
  // After networkOnline the test waits until the note shown has an id other than the temporary
  // one.
  core_->networkOnline();
  ASSERT_TRUE(ui_.waitForState("notes.readerChanged", [&](const nlohmann::json& s) {
    return s["notes"].size() == 1 && s["notes"][0]["note"]["id"] != tempId;
  })) << ui_.state("notes.readerChanged").dump();
  const auto listed = cloudList();
  ASSERT_EQ(listed.size(), 1u);
  auto state = reader();
  EXPECT_EQ(state["notes"][0]["note"]["id"], listed[0].id);
  EXPECT_EQ(state["pageNoteIds"], nlohmann::json::array({listed[0].id}));
  EXPECT_EQ(opening(underlined(ui_.fields(), state, {{listed[0].id, "N"}})[0]),
            "Paragraph 1 begins here. It has a [N:second sentence] that runs on");

  // The temporary id still names the note.
  auto edited = call(*core_, "notes.edit", {{"noteId", tempId}, {"note", "edited later"}});
  ASSERT_EQ(edited["ok"], true) << edited.dump();
  EXPECT_EQ(edited["result"]["id"], listed[0].id);
  EXPECT_EQ(reader()["notes"][0]["note"]["note"], "edited later");
  const auto sent = cloudListOnce([](const auto& l) { return l.size() == 1 && l[0].note == "edited later"; });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].note, "edited later");
  // Deleting by the temporary id also works, and the cloud's list ends up empty.
  ASSERT_EQ(call(*core_, "notes.delete", {{"noteId", tempId}})["ok"], true);
  EXPECT_TRUE(reader()["notes"].empty());
  EXPECT_TRUE(cloudListOnce([](const auto& l) { return l.empty(); }).empty());
}

}  // namespace
}  // namespace orlavin
