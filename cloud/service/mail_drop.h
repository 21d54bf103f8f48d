#pragma once
// Outgoing mail of the reference service. There is no mail server here: each message is
// written as one RFC 5322 .eml file into the mail directory, where an operator's mailer (or a
// test) picks it up.

#include <filesystem>
#include <string>

#include "core/base/result.h"

namespace orlavin::cloud {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string body;  // plain text
};

// Writes the message atomically (temporary file, then rename); returns its path.
Result<std::filesystem::path> dropMail(const std::filesystem::path& mailDir, const MailMessage& message);

}  // namespace orlavin::cloud
