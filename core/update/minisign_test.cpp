/*
 * Tests the minisign reader and verifier with two generated key pairs in a temporary folder and a
 * small binary file as the signed archive. key() parses a pair's public file through its base64
 * form. check() parses a signature text and verifies the archive as it is read at that moment, so
 * later writes to the archive change what is checked. The tests cover both key forms, both
 * algorithms in both text forms, refusal of another key, a forged id, an edited comment or file,
 * and malformed inputs.
 */
#include "core/update/minisign.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/test_dir.h"
#include "core/update/update_test_keys.h"

namespace orlavin::update {
namespace {

using testing::TestKeyPair;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    release = TestKeyPair::make(dir.path(), "test-release");
    other = TestKeyPair::make(dir.path(), "test-other");
    archive = dir.path() / "orlavin";
    // The explicit length keeps the bytes after the embedded NUL; without it the string would end
    // at the first NUL.
    std::ofstream(archive, std::ios::binary) << std::string("\x7f" "ELF new build\0\1\2", 18);
  }
  MinisignPublicKey key(const TestKeyPair& pair) {
    auto parsed = parsePublicKey(testing::base64(pair.publicFileText()));
    EXPECT_TRUE(parsed.ok()) << parsed.error().message;
    // A parse failure is recorded by EXPECT_TRUE, and a default key is returned so the test can go
    // on and fail where it uses the key.
    return parsed.ok() ? *parsed : MinisignPublicKey{};
  }
  Result<void> check(const MinisignPublicKey& k, const std::string& signatureText) {
    auto signature = parseSignature(signatureText);
    // Parse errors are passed up unchanged, so tests compare their exact messages.
    if (!signature.ok()) return signature.takeError();
    return verify(k, *signature, testing::readText(archive));
  }

  TestDir dir;
  TestKeyPair release, other;
  std::filesystem::path archive;
};

TEST_F(MinisignTest, TheKeyReadsFromTheBase64FileOrItsKeyLineAlike) {
  auto fromFile = parsePublicKey(testing::base64(release.publicFileText()));
  auto fromLine = parsePublicKey(release.keyLine());
  ASSERT_TRUE(fromFile.ok());
  ASSERT_TRUE(fromLine.ok());
  EXPECT_EQ(fromFile->key, fromLine->key);
  EXPECT_EQ(fromFile->keyId, fromLine->keyId);
  // minisign names the key by the id it prints in the file's comment.
  EXPECT_NE(release.publicFileText().find(keyIdText(fromFile->keyId)), std::string::npos);
}

TEST_F(MinisignTest, PrehashedAndLegacySignaturesOfTheKeyVerifyInEitherForm) {
  const auto k = key(release);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // A trailing space is part of the signed comment.
    const std::string file = release.sign(archive, "timestamp:1\tfile:orlavin ", legacy);
    // A legacy signature must parse as not prehashed, and a prehashed one as prehashed.
    EXPECT_TRUE(parseSignature(file).value().prehashed != legacy);
    EXPECT_TRUE(check(k, file).ok());
    // The base64 of the same file must verify too, which exercises parseSignature's decoding path.
    EXPECT_TRUE(check(k, testing::base64(file)).ok());
  }
}

TEST_F(MinisignTest, AnotherKeyAChangedFileOrAChangedTrustedCommentIsRefused) {
  const auto k = key(release);
  auto byOther = check(k, other.sign(archive));
  ASSERT_FALSE(byOther.ok());
  // The ids differ, so verify stops at the key-id check and reports both ids.
  EXPECT_NE(byOther.error().message.find("signed with key"), std::string::npos) << byOther.error().message;

  // Another key presented under this key's id fails the signature itself.
  std::string forged = other.sign(archive);
  auto forgedSig = parseSignature(forged).value();
  // With the id changed to match, the id check passes and the Ed25519 check itself has to refuse.
  forgedSig.keyId = k.keyId;
  EXPECT_EQ(verify(k, forgedSig, testing::readText(archive)).error().message,
            "the update's signature does not verify against the public key");

  const std::string good = release.sign(archive, "timestamp:1\tfile:orlavin");
  std::string commentChanged = good;
  // "timestamp:1" is 11 characters. Only the comment changes, so the data signature still verifies
  // and the global signature refuses.
  commentChanged.replace(commentChanged.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(check(k, commentChanged).error().message, "the update's signature does not verify against the public key");

  // Appending one byte changes the archive that check() reads, so the data signature no longer
  // matches.
  std::ofstream(archive, std::ios::binary | std::ios::app) << "x";
  EXPECT_EQ(check(k, good).error().message, "the update's signature does not verify against the public key");
}

TEST_F(MinisignTest, MalformedSignaturesAndKeysGetAClearError) {
  const std::string good = release.sign(archive);
  // The malformed cases are: empty, a comment only, non-base64 text, a truncated file, a fifth
  // line, and the base64 of a file that has the four-line layout, so it passes the line checks and
  // must fail on its decoded fields.
  const std::string lines[] = {"", "untrusted comment: x", "not base64 at all!", good.substr(0, good.size() / 2),
                               good + "extra line\n", testing::base64("untrusted comment: a\nRUQ=\ntrusted comment: b\nAA==\n")};
  for (const auto& text : lines) EXPECT_EQ(parseSignature(text).error().message, "the update's signature cannot be read") << text;
  // The key cases are: empty, a base64 line of 4 characters (too short for 42 bytes), the base64
  // of a one-line file, and a signature file.
  for (const std::string& text : {std::string(""), std::string("RWQ="), testing::base64("just one line\n"), good})
    EXPECT_EQ(parsePublicKey(text).error().message, "the updater's public key cannot be read") << text;
}

}  // namespace
}  // namespace orlavin::update
