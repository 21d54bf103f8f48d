/*
 * Tests of how replies are decoded into wire records: lossy UTF-8 decoding of raw bytes, null and
 * missing optional fields reading as empty, review entries surviving a round trip through JSON,
 * and catalog formats that leave out an absent address instead of writing null.
 */
#include <gtest/gtest.h>

#include "core/api/bookmarks_api.h"
#include "core/api/books_api.h"
#include "core/api/catalog_api.h"
#include "core/api/review_api.h"

namespace orlavin::api {
namespace {

using nlohmann::json;

TEST(Wire, Utf8DecodingReplacesEachMalformedSequenceOnce) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // R is the replacement sequence the decoder writes. Each case below expects exactly one R for
  // each malformed run, so a count of Rs larger than the case shows means one bad sequence was
  // split.
  const std::string R = "\xEF\xBF\xBD";
  // The second case shows that a leading mark is dropped, not replaced. Valid multibyte text must
  // come back unchanged byte for byte.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFwith mark", "with mark"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82" "x", R + "x"},               // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", R + R + R},             // an encoded surrogate is not UTF-8
      {"\xC0\xAF", R + R},                     // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
      {"end\xF0\x9F", "end" + R},
  };
  // The expected text is printed on failure, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(library::decodeUtf8Lossy(c.bytes), c.text) << c.text;
}

// "label" is given as null and "rawStart" is left out; both must read as empty optionals.
TEST(Wire, RecordsReadNullAndMissingFieldsAsEmpty) {
  auto bookmark = json::parse(R"({"id":"m1","bookId":"b1","userId":"u1","page":2,"label":null,"createdAt":"c"})")
                      .get<Bookmark>();
  EXPECT_EQ(bookmark.page, 2);
  EXPECT_FALSE(bookmark.label);
  EXPECT_FALSE(bookmark.rawStart);
  // Written back, absent optional fields are null, as the interface expects.
  EXPECT_TRUE(json(bookmark)["label"].is_null());

  // Nested records decode too: a null "progress" reads as empty, and the book's "subjects" array
  // is kept.
  auto detail = json::parse(R"({"book":{"id":"b1","userId":"u","title":"T","language":"en","content":"x",
      "createdAt":"c","status":"ready","subjects":["Fiction"]},"toc":[{"title":"One","sentenceIndex":0}],"progress":null})")
                    .get<BookDetail>();
  EXPECT_EQ(detail.book.subjects, (std::vector<std::string>{"Fiction"}));
  EXPECT_EQ(detail.toc.size(), 1u);
  EXPECT_FALSE(detail.progress);
}

// "nounInfo" is kept as raw JSON. Re-encoding the entry and decoding it again must give an equal
// record, which compares every field through operator==.
TEST(Wire, ReviewEntryCarriesVocabularyAndSchedulingFields) {
  auto entry = json::parse(R"({"id":"v1","userId":"u","bookId":null,"word":"Haus","language":"de","page":1,
      "verbTable":null,"nounInfo":{"gender":"n"},"createdAt":"c","bookTitle":null,"reviewCount":3,"easeFactor":2.5,
      "intervalDays":6,"nextReviewAt":"n","lastReviewedAt":"l"})")
                   .get<ReviewEntry>();
  EXPECT_EQ(entry.word, "Haus");
  EXPECT_EQ(entry.nounInfo, (json{{"gender", "n"}}));
  EXPECT_EQ(entry.reviewCount, 3);
  EXPECT_EQ(entry.easeFactor, 2.5);
  EXPECT_EQ(json(entry).get<ReviewEntry>(), entry);
  // parseGrade inverts gradeName, and an unknown name yields an empty result rather than an error.
  EXPECT_EQ(parseGrade(gradeName(ReviewGrade::DontKnow)), ReviewGrade::DontKnow);
  EXPECT_FALSE(parseGrade("maybe"));
}

// Unlike the other records, an absent format address is omitted from the object, so only the "txt"
// key remains.
TEST(Wire, CatalogFormatsLeaveOutAbsentAddresses) {
  CatalogFormats formats{"/t.txt", std::nullopt};
  EXPECT_EQ(json(formats), (json{{"txt", "/t.txt"}}));
}

}  // namespace
}  // namespace orlavin::api
