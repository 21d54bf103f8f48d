// The shared dictionary seeded from the device's dictionaries: what a lookup then finds, and
// that a seed never replaces what the AI or a user wrote.

#include "cloud/service/dictionary_seed.h"
#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

class CloudDictionarySeed : public CloudTest {
 protected:
  // Core headers make a json convertible to std::optional<json> in two ways: the body is built
  // in place.
  HttpReply post(Json body, const Account& user) {
    return call("POST", "/api/v1/dictionary/entries", std::optional<Json>(std::in_place, std::move(body)), user.token);
  }
};

TEST_P(CloudDictionarySeed, TheSeededDictionaryAnswersLemmasAndFormsAndKeepsWhatUsersWrote) {
  auto user = registerUser();
  // Written before the seed (by the AI through a user): the seed leaves it alone.
  ASSERT_EQ(post(Json{{"word", "Zeit"}, {"language", "de"}, {"targetLang", "en"}, {"meaning", "era"}}, user).status, 200);
  const std::string data = std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata/freedict-deu-eng";
  auto dictionary = dict::OfflineDictionary::openFiles(data + ".index", data + ".dict.dz", nullptr, "de", "en");
  ASSERT_TRUE(dictionary.ok()) << dictionary.error().message;
  auto counts = seedDictionary(db(), **dictionary, "de", "en");
  ASSERT_TRUE(counts.ok()) << counts.error().message;
  EXPECT_EQ(counts->entries, 2);  // Haus, gehen
  EXPECT_EQ(counts->forms, 2);    // Häuser, ging

  auto lookup = [&](const std::string& word) {
    return call("GET", "/api/v1/dictionary/entries?word=" + word + "&language=de&targetLang=en", std::nullopt, user.token)
        .body["entry"];
  };
  const Json house = lookup("Häuser");
  EXPECT_EQ(house["word"], "Haus");
  EXPECT_EQ(house["baseForm"], "Haus");
  EXPECT_EQ(house["posCategory"], "noun");
  EXPECT_EQ(house["nounInfo"], (Json{{"gender", "das"}, {"plural", "Häuser"}}));
  EXPECT_EQ(house["meaning"], "house; institution");
  EXPECT_EQ(lookup("ging")["word"], "gehen");
  EXPECT_EQ(lookup("ging")["meaning"], "go; turn out");
  EXPECT_EQ(lookup("Zeit")["meaning"], "era");
  EXPECT_TRUE(lookup("Zeit")["posCategory"].is_null());

  // A second seed adds nothing; a user's later write fills only what the seed left empty.
  auto again = seedDictionary(db(), **dictionary, "de", "en");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->entries + again->forms, 0);
  ASSERT_EQ(post(Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"meaning", "walk"},
                      {"verbTable", Json{{"tenses", Json::array({"Präsens"})}}}},
                 user).status, 200);
  EXPECT_EQ(lookup("ging")["meaning"], "go; turn out");
  EXPECT_EQ(lookup("ging")["verbTable"]["tenses"][0], "Präsens");
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudDictionarySeed, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
