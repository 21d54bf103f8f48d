/*
 * Writes an outgoing message as one .eml file in the mail directory. The headers carry the
 * caller's address and subject with line breaks removed, a UTC date and a message id built from a
 * fresh id. The body follows, with each line feed sent as CRLF. The file is first written under a
 * hidden temporary name and then renamed into place, so a reader of the directory never sees a
 * half-written message.
 */
#include "cloud/service/mail_drop.h"

#include <ctime>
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

// Day and month names come from fixed English tables, not the locale, and the offset is always
// +0000 because the time comes from gmtime_r.
std::string rfc5322Date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

}  // namespace

Result<std::filesystem::path> dropMail(const std::filesystem::path& mailDir, const MailMessage& message) {
  if (mailDir.empty()) return Error::of("no mail directory is configured");
  std::error_code ec;
  std::filesystem::create_directories(mailDir, ec);
  if (ec) return Error::of("cannot create " + mailDir.string() + ": " + ec.message());
  // Colons in the ISO timestamp become dashes, so the file name carries no colon.
  std::string stamp = nowIso();
  for (char& c : stamp)
    if (c == ':') c = '-';
  std::string id = newId();
  auto path = mailDir / (stamp + "-" + id + ".eml");
  // The temporary name starts with a dot and ends in .tmp rather than .eml, so it differs from the
  // final name until the rename.
  auto temp = mailDir / ("." + id + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary);
    if (!out) return Error::of("cannot write " + temp.string());
    out << "From: Orlavin <no-reply@orlavin.invalid>\r\n"
        << "To: " << headerValue(message.to) << "\r\n"
        << "Subject: " << headerValue(message.subject) << "\r\n"
        << "Date: " << rfc5322Date() << "\r\n"
        << "Message-ID: <" << id << "@orlavin.invalid>\r\n"
        << "MIME-Version: 1.0\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n"
        << "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (char c : message.body) {
      if (c == '\n') out << "\r\n";
      else out << c;
    }
    // The flush is checked before the stream closes, so a failed write returns an error instead of
    // renaming a truncated file into place.
    if (!out.flush()) return Error::of("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) return Error::of("cannot move mail into place: " + ec.message());
  return path;
}

}  // namespace orlavin::cloud
