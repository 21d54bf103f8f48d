#include "host/app_identity.h"

#include <glib.h>

namespace orlavin::host {

std::string applicationId(std::string_view identifier, const std::filesystem::path& dataDir,
                          const std::filesystem::path& defaultDataDir) {
  const std::filesystem::path data = dataDir.lexically_normal();
  if (data == defaultDataDir.lexically_normal()) return std::string(identifier);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data.c_str(), -1);
  // A bus name element may not begin with a digit: "p" leads the hash.
  std::string id = std::string(identifier) + ".p" + std::string(digest, 12);
  g_free(digest);
  return id;
}

}  // namespace orlavin::host
