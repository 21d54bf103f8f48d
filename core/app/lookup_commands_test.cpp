#include "core/app/lookup_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "core/ai/fake_provider.h"
#include "core/api/dictionary_api.h"
#include "core/app/core_test_support.h"
#include "core/base/test_dir.h"

namespace orlavin {
namespace {

using namespace std::chrono_literals;
using ai::testing::FakeProvider;

// The interface's side of the core: records the events it receives.
class EventRecorder final : public EventSink {
 public:
  void emit(std::string_view event, const nlohmann::json& data) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), data);
    changed_.notify_all();
  }
  std::optional<nlohmann::json> waitFor(std::string_view name, std::chrono::seconds limit = 10s) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& [event, data] : events_)
        if (event == name) found = data;
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

using app_testing::call;

nlohmann::json lookupArgs(const std::string& word, const std::string& language = "de") {
  return {{"word", word}, {"language", language}, {"targetLang", "en"}};
}

// A whole core over the reference cloud, with the AI provider a loopback stand-in.
class WordLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORLAVIN_CLOUD_EXE
    GTEST_SKIP() << "orlavin-cloud is not part of this build";
#else
    ASSERT_NO_FATAL_FAILURE(account_.start(dir_.path() / "cloud"));
#endif
  }

  // A core with its own profile; `withAi` stores a custom provider pointing at the stand-in.
  std::unique_ptr<Core> startCore(const std::string& profile, bool withAi) {
    CoreConfig config{dir_.path() / profile, account_.origin()};
    // The device's dictionary is the small German one of the dictionary tests, without Hunspell.
    config.dictdDirectory = std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata";
    config.hunspellDirectory = (dir_.path() / "no-hunspell").string();
    std::filesystem::create_directories(config.dataDir);
    auto core = std::make_unique<Core>(std::move(config), events_);
    core->start();
    account_.signIn(*core);
    if (withAi) {
      bridge::TranslationConfig ai{"custom", "sk-lookup-test-key-0123", "test-model", provider_.endpoint()};
      EXPECT_EQ(call(*core, "ai.saveConfig", {{"config", ai}})["ok"], true);
    }
    return core;
  }

  // The shared dictionary's entry, once the write-back has landed.
  std::optional<api::DictionaryEntry> cloudEntry(const std::string& word) {
    for (int i = 0; i < 100; ++i) {
      auto found = account_.client.run(api::dictionary::lookup(account_.client.client, word, "de", "en"));
      if (found.ok() && *found) return **found;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  TestDir dir_;
  app_testing::CloudAccount account_{"learner", "secret-one"};
  FakeProvider provider_;
  EventRecorder events_;
};

TEST_F(WordLookupTest, TheTiersAnswerInTurnAndWhatTheAiSaysReachesBoth) {
  provider_.answer(R"({"word": "Haus", "base": "Haus", "pos": "Noun", "meaning": "house",
                       "nounInfo": {"gender": "das", "plural": "Häuser"}})");
  auto core = startCore("first", true);
  auto first = call(*core, "lookup.word", lookupArgs("Haus"));
  ASSERT_EQ(first["ok"], true) << first.dump();
  EXPECT_EQ(first["result"]["posCategory"], "noun");  // normalised
  EXPECT_EQ(first["result"]["nounInfo"]["plural"], "Häuser");
  ASSERT_EQ(provider_.requests().size(), 1u);
  EXPECT_NE(provider_.last().body.find(R"(Word: \"Haus\")"), std::string::npos);  // the word as tapped

  // Another letter case: the local cache answers.
  auto again = call(*core, "lookup.word", lookupArgs("haus"));
  EXPECT_EQ(again["result"]["meaning"], "house");
  EXPECT_EQ(provider_.requests().size(), 1u);

  // The entry went to the shared dictionary: another device, AI off, finds it there.
  ASSERT_TRUE(cloudEntry("Haus").has_value());
  core.reset();
  auto other = startCore("second", false);
  auto shared = call(*other, "lookup.word", lookupArgs("HAUS"));
  ASSERT_EQ(shared["ok"], true) << shared.dump();
  EXPECT_EQ(shared["result"]["meaning"], "house");
  EXPECT_EQ(shared["result"]["posCategory"], "noun");
  EXPECT_EQ(provider_.requests().size(), 1u);

  // Nothing anywhere and no AI configured.
  auto missing = call(*other, "lookup.word", lookupArgs("Baum"));
  EXPECT_EQ(missing["ok"], false);
  EXPECT_EQ(missing["error"]["message"], "LLM_NOT_CONFIGURED");
}

TEST_F(WordLookupTest, ACloudErrorStatusIsAMissButNoCloudFailsTheLookupWithoutAskingTheAi) {
  provider_.answer(R"({"word": "Haus", "base": "Haus", "pos": "noun", "meaning": "house"})");
  auto core = startCore("profile", true);
  // The cloud refuses a lookup without a language (400): the AI is asked.
  auto refused = call(*core, "lookup.word", lookupArgs("Haus", ""));
  EXPECT_EQ(refused["ok"], true) << refused.dump();
  EXPECT_EQ(provider_.requests().size(), 1u);

  account_.cloud.reset();  // the cloud goes away
  auto unreachable = call(*core, "lookup.word", lookupArgs("Hund"));
  EXPECT_EQ(unreachable["ok"], false);
  EXPECT_EQ(unreachable["error"]["code"], "unavailable");
  EXPECT_EQ(provider_.requests().size(), 1u);
}

TEST_F(WordLookupTest, WithoutAiOrWithoutCloudTheDeviceDictionaryAnswersAndIsNotCached) {
  provider_.answer(R"({"word": "Haus", "base": "Haus", "pos": "noun", "meaning": "home"})");
  auto core = startCore("profile", false);
  // The cloud has no entry and no AI is configured.
  auto plural = call(*core, "lookup.word", lookupArgs("Häuser"));
  ASSERT_EQ(plural["ok"], true) << plural.dump();
  EXPECT_EQ(plural["result"]["word"], "Häuser");
  EXPECT_EQ(plural["result"]["base"], "Haus");
  EXPECT_EQ(plural["result"]["posCategory"], "noun");
  EXPECT_EQ(plural["result"]["nounInfo"], (nlohmann::json{{"gender", "das"}, {"plural", "Häuser"}}));
  EXPECT_EQ(plural["result"]["meaning"], "house; institution");
  EXPECT_EQ(plural["result"]["source"], "offline dictionary");
  auto verb = call(*core, "lookup.word", lookupArgs("ging"));
  ASSERT_EQ(verb["ok"], true) << verb.dump();
  EXPECT_EQ(verb["result"]["base"], "gehen");
  EXPECT_EQ(verb["result"]["posCategory"], "verb");
  EXPECT_EQ(verb["result"]["meaning"], "go; turn out");

  // Once a provider is configured, the same word is asked of it: the device's entry was not
  // kept in the cache.
  bridge::TranslationConfig ai{"custom", "sk-lookup-test-key-0123", "test-model", provider_.endpoint()};
  ASSERT_EQ(call(*core, "ai.saveConfig", {{"config", ai}})["ok"], true);
  auto asked = call(*core, "lookup.word", lookupArgs("Häuser"));
  EXPECT_EQ(asked["result"]["meaning"], "home");
  EXPECT_TRUE(asked["result"]["source"].is_null());
  EXPECT_EQ(provider_.requests().size(), 1u);

  // The cloud goes away: the device answers a word it has, and no AI request is sent; a word
  // it does not have, or a language it has no dictionary for, fails as an unreachable cloud does.
  account_.cloud.reset();
  auto offline = call(*core, "lookup.word", lookupArgs("Zeit"));
  ASSERT_EQ(offline["ok"], true) << offline.dump();
  EXPECT_EQ(offline["result"]["base"], "Zeit");
  EXPECT_EQ(offline["result"]["source"], "offline dictionary");
  for (const auto& [word, language] : {std::pair{"Baum", "de"}, std::pair{"maison", "fr"}}) {
    auto absent = call(*core, "lookup.word", lookupArgs(word, language));
    EXPECT_EQ(absent["ok"], false) << word;
    EXPECT_EQ(absent["error"]["code"], "unavailable") << word;
  }
  EXPECT_EQ(provider_.requests().size(), 1u);
}

TEST_F(WordLookupTest, AVerbGetsItsTableInTheBackgroundEvenFromTheCache) {
  // One reply serves both prompts: the entry's fields and the table's lists.
  provider_.answer(R"({"word": "gehen", "base": "gehen", "pos": "verb", "meaning": "to go",
                       "tenses": ["Präsens", "Präteritum"],
                       "conjugation": [["gehe", "gehst", "geht", "gehen", "geht", "gehen"],
                                       ["ging", "gingst", "ging", "gingen", "gingt", "gingen"]],
                       "perfekt": "ist gegangen"})");
  auto core = startCore("profile", true);
  auto entry = call(*core, "lookup.word", lookupArgs("gehen"));
  ASSERT_EQ(entry["ok"], true) << entry.dump();
  EXPECT_EQ(entry["result"]["posCategory"], "verb");
  EXPECT_TRUE(entry["result"]["verbTable"].is_null());
  auto enriched = events_.waitFor("lookup.enriched");
  ASSERT_TRUE(enriched.has_value());
  EXPECT_EQ((*enriched)["word"], "gehen");
  EXPECT_EQ((*enriched)["entry"]["verbTable"]["tenses"][1], "Präteritum");

  // The cache now holds the table; a later lookup shows it at once and asks again.
  std::size_t before = 0;
  for (int i = 0; i < 100 && (before = provider_.requests().size()) < 2; ++i) std::this_thread::sleep_for(20ms);
  auto cached = call(*core, "lookup.word", lookupArgs("Gehen"));
  EXPECT_EQ(cached["result"]["verbTable"]["conjugation"][0][1], "gehst");
  provider_.server.waitForRequests(before + 1);

  // The forms reach the shared dictionary: an inflected form finds the entry.
  auto viaForm = cloudEntry("gingst");
  ASSERT_TRUE(viaForm.has_value());
  EXPECT_EQ(viaForm->word, "gehen");
  EXPECT_TRUE(viaForm->verbTable.is_object());
}

}  // namespace
}  // namespace orlavin
