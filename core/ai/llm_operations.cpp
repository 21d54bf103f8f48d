#include "core/ai/llm_operations.h"

#include <array>

#include "core/ai/json_repair.h"
#include "core/ai/llm_client.h"
#include "core/ai/pos_category.h"
#include "core/ai/prompts.h"
#include "core/text/text_chars.h"

namespace orlavin::ai {

namespace {

using OrderedJson = nlohmann::ordered_json;

Error wrongShape(std::string_view what) {
  return Error::of(ErrorCode::InvalidArgument, "The AI reply has the wrong shape: " + std::string(what));
}

// A member that is a non-empty string; a model's "" counts as not given.
std::optional<std::string> textOf(const OrderedJson& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(std::string(name));
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

// A list element as text: strings as they are, other scalars as their JSON text.
std::string elementText(const OrderedJson& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string languageOr(std::string language) {
  return language.empty() ? std::string(kDefaultBookLanguage) : std::move(language);
}

asio::awaitable<Result<std::string>> send(const LlmCall& call, std::string_view systemMessage, std::string prompt) {
  Result<ResolvedEndpoint> resolved = resolveEndpoint(call.config, call.presets);
  if (!resolved.ok()) co_return resolved.takeError();
  LlmRequest request{resolved->endpoint, resolved->model, call.config.apiKey, std::string(systemMessage),
                     std::move(prompt)};
  auto reply = callLLM(call.http, std::move(request), call.timeoutMs);
  co_return co_await std::move(reply);
}

bool isWhiteSpaceUnit(char16_t c) { return text::isWhiteSpace(c); }

}  // namespace

Result<nlohmann::ordered_json> parseModelJson(std::string_view cleaned) {
  if (cleaned.empty()) return Error::of(ErrorCode::InvalidArgument, "The AI reply is empty");
  Result<std::string> repaired = repairJson(cleaned);
  if (!repaired.ok()) return repaired.takeError();
  OrderedJson parsed = OrderedJson::parse(*repaired, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Error::of(ErrorCode::InvalidArgument, "The AI reply is not JSON");
  return parsed;
}

const nlohmann::ordered_json* extractSentencesArray(const nlohmann::ordered_json& reply) {
  if (reply.is_array()) return &reply;
  if (!reply.is_object()) return nullptr;
  static constexpr std::array<std::string_view, 6> kNames = {"sentences", "result", "results",
                                                             "analysis",  "data",   "items"};
  for (std::string_view name : kNames) {
    auto it = reply.find(std::string(name));
    if (it != reply.end() && it->is_array()) return &*it;
  }
  for (const auto& member : reply.items())
    if (member.value().is_array()) return &member.value();
  return nullptr;
}

std::string dedupArticle(std::string_view base) {
  static constexpr std::array<std::u16string_view, 5> kArticles = {u"der", u"die", u"das", u"ein", u"eine"};
  const std::u16string text = text::fromUtf8(base);
  std::size_t i = 0;
  while (i < text.size() && !isWhiteSpaceUnit(text[i])) ++i;
  const std::u16string_view first(text.data(), i);
  const std::u16string lowered = text::toLower(first);
  bool article = false;
  for (std::u16string_view a : kArticles) article = article || lowered == a;
  if (!article) return std::string(base);
  std::size_t j = i;
  while (j < text.size() && isWhiteSpaceUnit(text[j])) ++j;
  if (j == i || j + first.size() > text.size()) return std::string(base);
  const std::u16string_view second(text.data() + j, first.size());
  std::size_t k = j + first.size();
  if (text::toLower(second) != lowered || k >= text.size() || !isWhiteSpaceUnit(text[k])) return std::string(base);
  while (k < text.size() && isWhiteSpaceUnit(text[k])) ++k;
  std::u16string out(first);
  out += u' ';
  out.append(text, k, std::u16string::npos);
  return text::toUtf8(out);
}

asio::awaitable<Result<bridge::WordAnnotation>> llmLookupBasic(LlmCall call, std::string word, std::string language,
                                                               std::string targetLang,
                                                               std::optional<std::string> context) {
  language = languageOr(std::move(language));
  std::string prompt = lookupPrompt(word, language, targetLang, context ? &*context : nullptr);
  auto request = send(call, kLookupSystemMessage, std::move(prompt));
  Result<std::string> cleaned = co_await std::move(request);
  if (!cleaned.ok()) co_return cleaned.takeError();
  Result<OrderedJson> reply = parseModelJson(*cleaned);
  if (!reply.ok()) co_return reply.takeError();
  if (!reply->is_object()) co_return wrongShape("a word entry must be an object");

  bridge::WordAnnotation entry;
  entry.word = textOf(*reply, "word").value_or(word);
  entry.base = textOf(*reply, "base").value_or(word);
  entry.pos = textOf(*reply, "pos").value_or("other");
  entry.posCategory = entry.pos;
  entry.meaning = textOf(*reply, "meaning").value_or("");
  if (auto noun = reply->find("nounInfo"); noun != reply->end() && noun->is_object()) {
    bridge::NounInfo info;
    if (auto gender = noun->find("gender"); gender != noun->end()) info.gender = elementText(*gender);
    if (auto plural = noun->find("plural"); plural != noun->end()) info.plural = elementText(*plural);
    entry.nounInfo = std::move(info);
  }
  if (auto translation = reply->find("contextTranslation"); translation != reply->end() && translation->is_string())
    entry.contextTranslation = translation->get<std::string>();
  co_return entry;
}

asio::awaitable<Result<std::optional<bridge::VerbTable>>> llmLookupVerbTable(LlmCall call, std::string baseForm,
                                                                            std::string language) {
  language = languageOr(std::move(language));
  std::string prompt = verbTablePrompt(baseForm, language);
  auto request = send(call, kVerbTableSystemMessage, std::move(prompt));
  Result<std::string> cleaned = co_await std::move(request);
  if (!cleaned.ok()) co_return cleaned.takeError();
  Result<OrderedJson> reply = parseModelJson(*cleaned);
  if (!reply.ok()) co_return reply.takeError();

  std::optional<bridge::VerbTable> none;
  if (!reply->is_object()) co_return none;
  auto tenses = reply->find("tenses");
  auto conjugation = reply->find("conjugation");
  if (tenses == reply->end() || conjugation == reply->end() || !tenses->is_array() || !conjugation->is_array())
    co_return none;
  bridge::VerbTable table;
  for (const OrderedJson& tense : *tenses) table.tenses.push_back(elementText(tense));
  for (const OrderedJson& forms : *conjugation) {
    std::vector<std::string> row;
    if (forms.is_array()) {
      for (const OrderedJson& form : forms) row.push_back(elementText(form));
    } else {
      row.push_back(elementText(forms));
    }
    table.conjugation.push_back(std::move(row));
  }
  if (auto perfekt = reply->find("perfekt"); perfekt != reply->end() && perfekt->is_string())
    table.perfekt = perfekt->get<std::string>();
  co_return std::optional<bridge::VerbTable>(std::move(table));
}

asio::awaitable<Result<bridge::TextAnalysis>> llmAnalyzeClient(LlmCall call, std::string text, std::string language,
                                                               std::string targetLang) {
  language = languageOr(std::move(language));
  const std::vector<std::string> sentences = analysisSentences(text);
  std::string prompt = analysisPrompt(sentences, language, targetLang);
  auto request = send(call, kAnalysisSystemMessage, std::move(prompt));
  Result<std::string> cleaned = co_await std::move(request);
  if (!cleaned.ok()) co_return cleaned.takeError();
  Result<OrderedJson> reply = parseModelJson(*cleaned);
  if (!reply.ok()) co_return reply.takeError();

  const OrderedJson* list = extractSentencesArray(*reply);
  if (!list || list->empty())
    co_return Error::of(ErrorCode::InvalidArgument,
                        "LLM_EMPTY_ANALYSIS|0||" + cutForErrorString(*cleaned, kEmptyAnalysisQuoteLimit));

  bridge::TextAnalysis analysis;
  for (const OrderedJson& element : *list) {
    bridge::SentenceAnalysis sentence;
    if (element.is_object()) {
      const auto field = [&](std::string_view name) {
        auto it = element.find(std::string(name));
        return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      sentence.originalText = field("originalText");
      sentence.translation = field("translation");
      sentence.structure = field("structure");
      if (auto words = element.find("words"); words != element.end() && words->is_array()) {
        for (const OrderedJson& w : *words) {
          bridge::AnalysedWord word;
          word.word = textOf(w, "word").value_or("");
          word.pos = textOf(w, "pos").value_or("other");
          word.posCategory = std::string(mapPOSCategory(word.pos));
          word.meaning = textOf(w, "meaning").value_or("");
          word.base = dedupArticle(textOf(w, "base").value_or(""));
          sentence.words.push_back(std::move(word));
        }
      }
    }
    analysis.sentences.push_back(std::move(sentence));
  }
  co_return analysis;
}

}  // namespace orlavin::ai
