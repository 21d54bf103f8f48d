/*
 * Exercises the three AI operations against a fake provider through a client harness that runs
 * each coroutine to its result, along with the pure helpers they rely on: dedupArticle,
 * mapPOSCategory and analysisSentences. Each fixture test sets the provider's answer, runs an
 * operation with a fresh LlmCall from llm(), then reads the request the provider received through
 * messages(). The tests rely on every request getting the answer set last, so one answer serves
 * several calls in a row.
 */
#include "core/ai/llm_operations.h"

#include <gtest/gtest.h>

#include "core/ai/fake_provider.h"
#include "core/ai/pos_category.h"
#include "core/ai/prompts.h"
#include "core/net/test_harness.h"

namespace orlavin::ai {
namespace {

using net::testing::ClientHarness;
using testing::FakeProvider;

class LlmOperationsTest : public ::testing::Test {
 protected:
  FakeProvider provider;  // outlives the harness, whose network thread closes its connections first
  ClientHarness h;

  // Each operation gets its own LlmCall, pointed at the fake provider's endpoint with no provider
  // presets and the default AI timeout.
  LlmCall llm() {
    TranslationConfig config{"custom", "sk-test-key-0123456789", "model-x", provider.endpoint()};
    return LlmCall{h.client, config, {}, net::kAiTimeoutMs};
  }
  // The two messages the provider received last.
  std::pair<std::string, std::string> messages() {
    // Reads the newest request body: message 0 carries the operation's fixed instruction line,
    // message 1 the prompt built in prompts.cpp.
    const auto body = nlohmann::json::parse(provider.last().body);
    return {body["messages"][0]["content"], body["messages"][1]["content"]};
  }
};

TEST_F(LlmOperationsTest, SendsEachPromptAsWritten) {
  // An empty object is enough for every call up to the analysis: the lookups succeed with defaults
  // and the verb tables come back as nothing, so only the prompts are checked.
  provider.answer("{}");
  // With a context, both the Context line and the contextTranslation field appear; "zh" is named
  // Chinese (Simplified), and German adds its noun rule.
  EXPECT_TRUE(h.run(llmLookupBasic(llm(), "Häuser", "de", "zh", std::string("Die Häuser sind alt."))).ok());
  EXPECT_EQ(messages().first, "Precise dictionary. JSON only, no markdown.");
  EXPECT_EQ(messages().second,
            "German dictionary. Word: \"Häuser\"\n"
            "Context: \"Die Häuser sind alt.\"\n"
            "Respond with JSON only. Fields:\n"
            "- \"word\": original word\n"
            "- \"base\": lemma/dictionary form\n"
            "- \"pos\": noun/verb/adjective/adverb/preposition/conjunction/article/pronoun/particle/other\n"
            "- \"meaning\": concise Chinese (Simplified) translation\n"
            "- \"contextTranslation\": natural Chinese (Simplified) translation of the context\n"
            "If noun: add \"nounInfo\": {\"gender\": \"der\"/\"die\"/\"das\", \"plural\": plural form}\n"
            "\n"
            "Analyze: \"Häuser\"");

  // No context, a language without a noun rule, an unknown target code written as it is; an
  // empty book language counts as German.
  EXPECT_TRUE(h.run(llmLookupBasic(llm(), "house", "en", "xx", std::nullopt)).ok());
  // Without a context, both context lines vanish; English has no noun rule, so the meaning line
  // runs straight into the blank line before Analyze.
  EXPECT_EQ(messages().second,
            "English dictionary. Word: \"house\"\n"
            "Respond with JSON only. Fields:\n"
            "- \"word\": original word\n"
            "- \"base\": lemma/dictionary form\n"
            "- \"pos\": noun/verb/adjective/adverb/preposition/conjunction/article/pronoun/particle/other\n"
            "- \"meaning\": concise xx translation\n"
            "\n"
            "Analyze: \"house\"");
  EXPECT_TRUE(h.run(llmLookupBasic(llm(), "Haus", "", "en", std::nullopt)).ok());
  EXPECT_TRUE(messages().second.starts_with("German dictionary."));

  // French gets its own gender noun rule, followed by the elision and contraction rule, each on
  // its own line.
  EXPECT_TRUE(h.run(llmLookupBasic(llm(), "l'eau", "fr", "en", std::nullopt)).ok());
  EXPECT_TRUE(messages().second.ends_with(
      "- \"meaning\": concise English translation\n"
      "If noun: add \"nounInfo\": {\"gender\": \"le\"/\"la\"/\"l'\", \"plural\": plural form}\n"
      "For elisions (l'eau, d'un, j'ai, etc.): \"word\" = the full form, \"base\" = expanded form (e.g. \"le eau\" for "
      "\"l'eau\", \"de un\" for \"d'un\"), \"meaning\" = meaning of the main word (e.g. \"水\" for \"l'eau\"). For "
      "contractions (au, aux, du, des): \"base\" = expansion (e.g. \"à les\" for \"aux\"), \"meaning\" = explain the "
      "contraction.\n"
      "\n"
      "Analyze: \"l'eau\""));

  // German lists six persons and adds the perfekt member inside the JSON template; Spanish below
  // has persons but no perfekt, and English skips the persons for a fixed four-tense template.
  EXPECT_TRUE(h.run(llmLookupVerbTable(llm(), "gehen", "de")).ok());
  EXPECT_EQ(messages().first, "Conjugation assistant. JSON only.");
  EXPECT_EQ(messages().second,
            "Conjugate the German verb \"gehen\" for [ich, du, er/sie/es, wir, ihr, sie/Sie]. JSON only, 2 tenses.\n"
            "{\"tenses\":[\"tense1\",\"tense2\"],\"conjugation\":[[person conjugations for tense1],[person conjugations "
            "for tense2]], \"perfekt\": \"hat/ist + Partizip II\"}");
  EXPECT_TRUE(h.run(llmLookupVerbTable(llm(), "hablar", "es")).ok());
  EXPECT_EQ(messages().second,
            "Conjugate the Spanish verb \"hablar\" for [yo, tú, él/ella, nosotros, vosotros, ellos/ellas]. JSON only, 2 "
            "tenses.\n"
            "{\"tenses\":[\"tense1\",\"tense2\"],\"conjugation\":[[person conjugations for tense1],[person conjugations "
            "for tense2]]}");
  EXPECT_TRUE(h.run(llmLookupVerbTable(llm(), "go", "en")).ok());
  EXPECT_EQ(messages().second,
            "Conjugate the English verb \"go\". JSON only.\n"
            "{\"tenses\":[\"Present\",\"Past\",\"Past Participle\",\"3rd Person Sg.\"],\"conjugation\":[[\"base\"],"
            "[\"past\"],[\"past participle\"],[\"3rd sg present\"]]}");

  // A top-level list holding one empty object counts as one sentence, so the analysis succeeds.
  provider.answer("[{}]");
  // The text is trimmed and cut into two sentences, hence EXACTLY 2 and the two numbered lines;
  // target "de" names German in the field lines.
  EXPECT_TRUE(h.run(llmAnalyzeClient(llm(), "  L'eau est froide. Il fait beau!\n\n ", "fr", "de")).ok());
  EXPECT_EQ(messages().first, "Precise language analyst. JSON only.");
  EXPECT_EQ(messages().second,
            "Analyze these French sentences. JSON only, no markdown.\n"
            "\n"
            "Return a \"sentences\" array with EXACTLY 2 object(s), one per input sentence in the same order:\n"
            "- \"originalText\": the sentence verbatim\n"
            "- \"translation\": German translation of THIS sentence only\n"
            "- \"structure\": brief German grammar structure explanation for THIS sentence only (concise, 1-2 lines)\n"
            "- \"words\": array of {\"word\",\"base\",\"pos\",\"meaning\"} for each word in THIS sentence. \"base\" is "
            "the dictionary form (for nouns include article ONCE, e.g. \"der Kopf\", NOT \"der der Kopf\"). \"pos\" "
            "must be one of: noun/verb/adjective/adverb/preposition/conjunction/article/pronoun/particle/other\n"
            "French: keep elisions as ONE token (e.g. \"l'eau\", \"d'un\", \"j'ai\", \"qu'il\", \"s'en\" — do NOT "
            "split). Contractions \"au\",\"aux\",\"du\",\"des\" are also single tokens.\n"
            "\n"
            "Sentences:\n"
            "1. L'eau est froide.\n"
            "2. Il fait beau!");
}

TEST_F(LlmOperationsTest, LookupFillsWhatTheReplyLeftOut) {
  // The reply omits word and base; both come back as the looked-up word, while pos stays as the
  // model wrote it.
  provider.answer(R"({"pos": "Noun", "meaning": "house", "nounInfo": {"gender": "das", "plural": "Häuser"},
                      "contextTranslation": "The house is old."})");
  Result<bridge::WordAnnotation> entry = h.run(llmLookupBasic(llm(), "Haus", "de", "en", std::string("ctx")));
  ASSERT_TRUE(entry.ok()) << entry.error().message;
  EXPECT_EQ(entry->word, "Haus");
  EXPECT_EQ(entry->base, "Haus");
  EXPECT_EQ(entry->pos, "Noun");
  EXPECT_EQ(entry->posCategory, "Noun");  // raw: the caller maps it
  EXPECT_EQ(entry->meaning, "house");
  ASSERT_TRUE(entry->nounInfo.has_value());
  EXPECT_EQ(entry->nounInfo->plural, "Häuser");
  EXPECT_EQ(entry->contextTranslation, "The house is old.");
  EXPECT_FALSE(entry->verbTable.has_value());

  // Prose around the object, single quotes and a trailing comma are repaired before parsing; the
  // missing fields then take their defaults: pos "other", an empty meaning, and no noun info or
  // context translation.
  provider.answer("Sorry, {'word': 'ging', 'base': 'gehen',} is what I found");
  entry = h.run(llmLookupBasic(llm(), "ging", "de", "en", std::nullopt));
  ASSERT_TRUE(entry.ok()) << entry.error().message;
  EXPECT_EQ(entry->base, "gehen");
  EXPECT_EQ(entry->pos, "other");
  EXPECT_EQ(entry->meaning, "");
  EXPECT_FALSE(entry->nounInfo.has_value());
  EXPECT_FALSE(entry->contextTranslation.has_value());

  // An empty reply, a list instead of an object, and text holding no JSON all fail rather than
  // yield an empty entry.
  for (const std::string& reply : {std::string(""), std::string("[1, 2]"), std::string("no entry, sorry")}) {
    provider.answer(reply);
    entry = h.run(llmLookupBasic(llm(), "ging", "de", "en", std::nullopt));
    EXPECT_FALSE(entry.ok()) << reply;
  }
}

TEST_F(LlmOperationsTest, VerbTableNeedsBothLists) {
  provider.answer(R"({"tenses": ["Präsens", "Präteritum"], "conjugation": [["gehe","gehst"], ["ging","gingst"]],
                      "perfekt": "ist gegangen"})");
  Result<std::optional<bridge::VerbTable>> table = h.run(llmLookupVerbTable(llm(), "gehen", "de"));
  ASSERT_TRUE(table.ok());
  ASSERT_TRUE(table->has_value());
  EXPECT_EQ((*table)->tenses, (std::vector<std::string>{"Präsens", "Präteritum"}));
  EXPECT_EQ((*table)->conjugation[1][0], "ging");
  EXPECT_EQ((*table)->perfekt, "ist gegangen");

  // A missing list, tenses that are not a list, or a reply that is itself a list leave the call ok
  // with no table; absence is not a failure.
  for (const std::string& reply : {std::string(R"({"tenses": ["a"]})"), std::string(R"({"conjugation": [["a"]]})"),
                                   std::string(R"({"tenses": "a", "conjugation": [["a"]]})"), std::string("[]")}) {
    provider.answer(reply);
    table = h.run(llmLookupVerbTable(llm(), "gehen", "de"));
    ASSERT_TRUE(table.ok()) << reply;
    EXPECT_FALSE(table->has_value()) << reply;
  }
}

TEST_F(LlmOperationsTest, AnalysisFindsTheSentencesWhereverTheReplyPutsThem) {
  const std::string one = R"({"originalText": "Der Kopf.", "translation": "The head."})";
  struct Case {
    const char* name;
    std::string reply;
    std::string firstOriginal;
  };
  // The cases trace extractSentencesArray. A fenced reply is repaired first, and a named member
  // ("items") beats an earlier list ("notes"). Without a named member, the first list in the
  // reply's order wins, which ordered_json keeps (zeta before alpha). An element that is not an
  // object still makes a sentence, with empty fields.
  const std::vector<Case> cases = {
      {"fenced with prose around", "Here you go:\n```json\n{\"sentences\": [" + one + "]}\n```\nEnjoy!", "Der Kopf."},
      {"a list at the top", "[" + one + "]", "Der Kopf."},
      {"under data", "{\"status\": \"ok\", \"data\": [" + one + "]}", "Der Kopf."},
      {"a named member wins over an earlier list", R"({"notes": [], "items": [{"originalText": "B"}]})", "B"},
      {"otherwise the first list in the reply's order",
       R"({"zeta": [{"originalText": "Z"}], "alpha": [{"originalText": "A"}]})", "Z"},
      {"an element that is not an object", "[\"just text\"]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    provider.answer(c.reply);
    // One input sentence, so each reply must yield exactly one analysed sentence, with no words.
    Result<bridge::TextAnalysis> analysis = h.run(llmAnalyzeClient(llm(), "Der Kopf.", "de", "en"));
    ASSERT_TRUE(analysis.ok()) << analysis.error().message;
    ASSERT_EQ(analysis->sentences.size(), 1u);
    EXPECT_EQ(analysis->sentences[0].originalText, c.firstOriginal);
    EXPECT_TRUE(analysis->sentences[0].words.empty());
  }
}

TEST_F(LlmOperationsTest, AnalysisWithoutSentencesQuotesTheReply) {
  // An object with no list yields no sentences. The quote is taken from the repaired reply, so
  // prose before the first brace is gone, and a '|' inside the quote turns into '/'. The quote
  // stops at kEmptyAnalysisQuoteLimit: the 26 characters of {"sentences": [], "pad": " plus 174
  // p's make the 200 code units.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(Note | {"sentences": []})", R"(LLM_EMPTY_ANALYSIS|0||{"sentences": []})"},
      {R"({"answer": "a|b"})", R"(LLM_EMPTY_ANALYSIS|0||{"answer": "a/b"})"},
      {"{\"sentences\": [], \"pad\": \"" + std::string(300, 'p') + "\"}",
       "LLM_EMPTY_ANALYSIS|0||{\"sentences\": [], \"pad\": \"" + std::string(200 - 26, 'p')},
  };
  for (const auto& [reply, message] : cases) {
    provider.answer(reply);
    Result<bridge::TextAnalysis> analysis = h.run(llmAnalyzeClient(llm(), "Der Kopf.", "de", "en"));
    ASSERT_FALSE(analysis.ok());
    EXPECT_EQ(analysis.error().message, message);
    EXPECT_EQ(analysis.error().code, ErrorCode::InvalidArgument);
  }
}

TEST_F(LlmOperationsTest, AnalysedWordsGetCategoriesAndASingleArticle) {
  provider.answer(R"({"sentences": [{"originalText": "Der Kopf tut weh.", "translation": "The head hurts.",
      "structure": "S V O", "words": [
        {"word": "Kopf", "base": "der der Kopf", "pos": "Proper Noun", "meaning": "head"},
        {"word": "tut", "base": "tun", "pos": " ADJ "},
        {"word": "weh"}]}]})");
  // The doubled article in the first base collapses and the model's pos names are mapped. The bare
  // third word gets pos and category "other" with an empty base and meaning; unlike in the lookup,
  // base does not fall back to the word.
  Result<bridge::TextAnalysis> analysis = h.run(llmAnalyzeClient(llm(), "Der Kopf tut weh.", "de", "en"));
  ASSERT_TRUE(analysis.ok()) << analysis.error().message;
  const auto& words = analysis->sentences.at(0).words;
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].base, "der Kopf");
  EXPECT_EQ(words[0].posCategory, "noun");
  EXPECT_EQ(words[1].posCategory, "adjective");
  EXPECT_EQ(words[2].pos, "other");
  EXPECT_EQ(words[2].posCategory, "other");
  EXPECT_EQ(words[2].base, "");
  EXPECT_EQ(words[2].meaning, "");
  EXPECT_EQ(analysis->sentences[0].structure, "S V O");
}

// Only German articles are collapsed, and only when the same one is repeated after at least one
// blank with more text following. The blanks may be spaces or tabs, and the result keeps the first
// spelling and one space.
TEST(DedupArticle, CollapsesADoubledLeadingArticle) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"der der Kopf", "der Kopf"},
      {"Der der Kopf", "Der Kopf"},
      {"die  DIE\tFrau", "die Frau"},
      {"eine eine Frau", "eine Frau"},
      {"ein ein Haus", "ein Haus"},
      {"das Haus", "das Haus"},
      {"der die Frau", "der die Frau"},
      {"der der", "der der"},
      {"le le chat", "le le chat"},
      {"derder Kopf", "derder Kopf"},
      {"", ""},
  };
  for (const auto& [base, expected] : cases) EXPECT_EQ(dedupArticle(base), expected) << base;
}

// The cases cover abbreviations, underscore forms, padding and capitals, plus the fallbacks:
// unknown, empty and missing names all give other.
TEST(MapPOSCategory, NormalisesTheNamesModelsUse) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"Proper Noun", "noun"}, {" ADJ ", "adjective"},  {"interjection", "particle"}, {"numeral", "adjective"},
      {"other", "other"},      {"xyz", "other"},        {std::nullopt, "other"},      {"", "other"},
      {"modal_verb", "verb"},  {"sconj", "conjunction"}, {"det", "article"},         {"contraction", "preposition"},
      {"punct", "other"},      {"reflexive pronoun", "pronoun"},
  };
  for (const auto& [raw, category] : cases) {
    const std::optional<std::string_view> view = raw ? std::optional<std::string_view>(*raw) : std::nullopt;
    EXPECT_EQ(mapPOSCategory(view), category) << raw.value_or("(none)");
  }
}

TEST(AnalysisSentences, CutsTrimsAndKeepsTheWholeTextWhenNothingIsLeft) {
  // Each segmented piece is trimmed, so the blank line and the outer spaces vanish; text of
  // nothing but blanks yields one empty sentence rather than none.
  EXPECT_EQ(analysisSentences("  Hallo Welt. Wie geht's?\n\nGut.  "),
            (std::vector<std::string>{"Hallo Welt.", "Wie geht's?", "Gut."}));
  EXPECT_EQ(analysisSentences(" \n "), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace orlavin::ai
