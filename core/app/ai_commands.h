#pragma once
// Bridge commands of the AI provider: the configuration (ai.getConfig, ai.saveConfig,
// ai.providers, ai.configPlausible) and the three operations (ai.lookupWord,
// ai.lookupVerbTable, ai.analyze). Every operation reads the configuration afresh, so a save
// applies from the next call; failures carry the provider error string as their message and
// are never unauthenticated (core/ai/llm_client.h).

#include <functional>

#include "core/ai/llm_operations.h"
#include "core/app/command_context.h"
#include "core/net/http_client.h"
#include "core/secrets/credential_store.h"

namespace orlavin {

struct AiCommandsOptions {
  CredentialStore& credentials;  // holds the provider key; must outlive the handlers
  // How long a provider may take. Only tests shorten it.
  int timeoutMs = net::kAiTimeoutMs;
};

void registerAiCommands(CommandContext& ctx, AiCommandsOptions options);

// The AI call as the configuration stands when an operation starts, or LLM_NOT_CONFIGURED:
// what every command that asks the provider (these, the word lookup) starts from.
std::function<Result<ai::LlmCall>()> llmCallFactory(CommandContext& ctx, AiCommandsOptions options);

}  // namespace orlavin
