#pragma once
// Test support: minisign key pairs and signatures made by the `minisign` tool at test time.
// The secret keys live in the test's temporary folder and sign nothing but test archives.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orlavin::update::testing {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool run(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

inline std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A key pair without a password in `folder` (name.pub, name.key).
struct TestKeyPair {
  std::filesystem::path publicFile;
  std::filesystem::path secretFile;

  static TestKeyPair make(const std::filesystem::path& folder, const std::string& name) {
    TestKeyPair pair{folder / (name + ".pub"), folder / (name + ".key")};
    run("minisign -G -W -f -p " + shellQuoted(pair.publicFile) + " -s " + shellQuoted(pair.secretFile));
    return pair;
  }
  // The two-line public-key file.
  std::string publicFileText() const { return readText(publicFile); }
  // Its key line alone.
  std::string keyLine() const {
    std::string text = publicFileText();
    auto nl = text.find('\n');
    std::string line = text.substr(nl + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }
  // The four-line signature file of `file`; legacy signs the file itself instead of its hash.
  std::string sign(const std::filesystem::path& file, const std::string& trustedComment = "timestamp:0\tfile:orlavin",
                   bool legacy = false) const {
    const auto sig = file.string() + ".minisig";
    std::filesystem::remove(sig);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shellQuoted(secretFile) + " -m " + shellQuoted(file) + " -x " +
        shellQuoted(sig) + " -t '" + trustedComment + "'");
    return readText(sig);
  }
};

inline std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], table[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16;
    out += {table[n >> 18], table[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], '='};
  }
  return out;
}

}  // namespace orlavin::update::testing
