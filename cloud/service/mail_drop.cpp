#include "cloud/service/mail_drop.h"

#include <fstream>

#include "cloud/service/util.h"

namespace orlavin::cloud {
namespace {

// Header values never carry a line break (no header injection through an address).
std::string headerValue(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

Result<std::filesystem::path> dropMail(const std::filesystem::path& mailDir, const MailMessage& message) {
  if (mailDir.empty()) return Error::of("no mail directory is configured");
  std::error_code ec;
  std::filesystem::create_directories(mailDir, ec);
  if (ec) return Error::of("cannot create " + mailDir.string() + ": " + ec.message());
  std::string stamp = nowIso();
  for (char& c : stamp)
    if (c == ':') c = '-';
  std::string id = newId();
  auto path = mailDir / (stamp + "-" + id + ".eml");
  auto temp = mailDir / ("." + id + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary);
    if (!out) return Error::of("cannot write " + temp.string());
    out << "From: Orlavin <no-reply@orlavin.invalid>\r\n"
        << "To: " << headerValue(message.to) << "\r\n"
        << "Subject: " << headerValue(message.subject) << "\r\n"
        << "Date: " << stamp << "\r\n"
        << "Message-ID: <" << id << "@orlavin.invalid>\r\n"
        << "MIME-Version: 1.0\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n"
        << "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (char c : message.body) {
      if (c == '\n') out << "\r\n";
      else out << c;
    }
    if (!out.flush()) return Error::of("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) return Error::of("cannot move mail into place: " + ec.message());
  return path;
}

}  // namespace orlavin::cloud
