/*
 * Checks how a signed file is judged: the tests write real files, sign them with test
 * certificates, hand them to the OpenSSL-based verifier and compare the result code, and in places
 * the message or log, with what each case should give. The fixture makes the certificates once and
 * shares them, while each of its tests gets its own folder and verifier; tests that need another
 * anchor or time build a further verifier. The tests outside the fixture cover the message texts,
 * the trailer's bytes, the built sample package and the fake verifier.
 */
#include "platform/Trust.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "SampleKit.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeOs.h"
#include "fakes/FakeTrust.h"
#include "platform/Clock.h"
#include "platform/SignatureBlock.h"
#include "support/SigningChain.h"

namespace {
namespace fs = std::filesystem;

std::string Bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// The stream is a temporary and closes with the statement, so the data is complete for the next
// reader. An existing file is truncated first.
void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Googletest builds a new fixture for each test, so dir and trust are private to it, but the
// static certificates are shared: a test must write below dir and leave the shared files alone.
class TrustTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pkiDir_ = new fakes::TempDir();
        pki_ = new sample::CodeSigningPki(sample::MakeCodeSigningPki(pkiDir_->path() + "/pki"));
        chains_ = new testpki::SigningChains(testpki::MakeSigningChains(pkiDir_->path() + "/chains"));
    }
    static void TearDownTestSuite() {
        delete chains_;
        delete pki_;
        delete pkiDir_;
    }

    // A 300 KB file, signed by identity unless it is null.
    std::string MakeFile(const std::string& name, const sample::SigningIdentity* identity) {
        const std::string path = dir.path() + "/" + name;
        // One seed for all files: two of them differ in their signatures and not in their content.
        // Tests below rely on the exact length too.
        Write(path, Bytes(300'000, 7));
        if (identity) sample::SignFile(path, *identity);
        return path;
    }

    // A 300 KB file signed by signer with its chain carried in the signature.
    std::string MakeChainFile(const std::string& name, const testpki::ChainSigner& signer) {
        const std::string path = MakeFile(name, nullptr);
        testpki::SignWithChain(path, signer);
        return path;
    }

    static fakes::TempDir* pkiDir_;
    static sample::CodeSigningPki* pki_;
    static testpki::SigningChains* chains_;
    fakes::TempDir dir;
    platform::SystemClock clock;
    // Must stay below clock: members are constructed in order of declaration and destroyed in
    // reverse, and trust is built from clock.
    platform::OpenSslTrust trust{clock};
};
fakes::TempDir* TrustTest::pkiDir_ = nullptr;
sample::CodeSigningPki* TrustTest::pki_ = nullptr;
testpki::SigningChains* TrustTest::chains_ = nullptr;

TEST_F(TrustTest, EachKindOfFileGetsItsAnswer) {
    struct Row {
        const char* what;
        std::string path;
        uint32_t result;
        std::string message;
    };
    const std::string good = MakeFile("good.exe", &pki_->signer);
    const std::string tampered = MakeFile("tampered.exe", &pki_->signer);
    {
        // Opening for reading and writing keeps the content. Byte 1000 lies in the signed 300,000,
        // so the signature stays whole and the digest stops matching, provided the generated byte
        // was not 0x5A already.
        std::fstream f(tampered, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1000);
        f.put('\x5A');
    }
    const std::string unsignedFile = MakeFile("unsigned.exe", nullptr);
    const std::string untrusted = MakeFile("untrusted.exe", &pki_->untrustedSigner);
    const std::string expired = MakeFile("expired.exe", &pki_->expiredSigner);
    const std::string serverOnly = MakeFile("server.exe", &pki_->serverOnlySigner);
    const std::string damaged = dir.path() + "/damaged.exe";
    const std::string junk = "not a signature at all";
    // The trailer is well formed and gives the junk's true length, 22, so the block is found and
    // it is its content that fails. The file has 5000 + 22 + 40 = 5062 bytes.
    Write(damaged, Bytes(5000, 3) + junk + platform::MakeSignatureTrailer(static_cast<uint32_t>(junk.size())));
    const std::string cut = dir.path() + "/cut.exe";
    {
        std::string whole = sample::ReadWholeFile(good);
        // Without its last byte the trailer's closing marker no longer matches, so the file counts
        // as unsigned and not as damaged.
        Write(cut, whole.substr(0, whole.size() - 1));
    }
    const std::string missing = dir.path() + "/missing.exe";
    const std::string padded = dir.path() + "/padded.exe";
    {
        const std::string whole = sample::ReadWholeFile(good);
        const auto block = platform::FindSignatureBlock(good);
        ASSERT_TRUE(block.has_value());
        const std::string unsignedBytes = "these bytes are covered by no signature";
        // Drops the old trailer and adds 39 loose bytes and a new trailer whose length counts them
        // in. The signature itself is still good, so the verifier has to notice that it ends
        // before the block does.
        Write(padded,
              whole.substr(0, block->signatureOffset + block->signatureSize) + unsignedBytes +
                  platform::MakeSignatureTrailer(block->signatureSize + static_cast<uint32_t>(unsignedBytes.size())));
    }
    const std::string noUsage = MakeFile("no-usage.exe", &pki_->noUsageSigner);
    const std::string revoked = MakeFile("revoked.exe", &pki_->revokedSigner);

    // kTrustNoSignature has two messages: "is not signed" where no block is found (unsigned, cut)
    // and "An unknown error occurred" where a block is there but unusable (damaged, padded).
    const Row rows[] = {
        {"signed", good, platform::kTrustOk, "The file \"" + good + "\" is signed and the signature was verified."},
        {"changed after signing", tampered, platform::kTrustBadDigest, "Error is: 0x80096010."},
        {"not signed", unsignedFile, platform::kTrustNoSignature, "The file \"" + unsignedFile + "\" is not signed."},
        {"signer from an unknown CA", untrusted, platform::kTrustUntrustedRoot, "Error is: 0x800b0109."},
        {"expired certificate", expired, platform::kTrustCertExpired, "Error is: 0x800b0101."},
        {"certificate not for code signing", serverOnly, platform::kTrustWrongUsage, "Error is: 0x800b0110."},
        {"certificate without any extended usage", noUsage, platform::kTrustWrongUsage, "Error is: 0x800b0110."},
        {"signer revoked by the CRL beside the CA", revoked, platform::kTrustRevoked, "Error is: 0x800b010c."},
        {"unsigned bytes between signature and trailer", padded, platform::kTrustNoSignature,
         "An unknown error occurred trying to verify the signature of the \"" + padded + "\" file."},
        {"damaged signature block", damaged, platform::kTrustNoSignature,
         "An unknown error occurred trying to verify the signature of the \"" + damaged + "\" file."},
        {"trailer cut short", cut, platform::kTrustNoSignature, "The file \"" + cut + "\" is not signed."},
        {"no such file", missing, platform::kTrustFileNotFound, "Error is: 0x80070002."},
        {"a folder", dir.path(), platform::kTrustFileNotFound, "Error is: 0x80070002."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh capture for each row, so a line logged for an earlier file cannot satisfy this
        // check.
        testlog::LogCapture log;
        auto v = trust.VerifyEmbeddedSignature(row.path, pki_->caCertFile);
        EXPECT_EQ(v.result, row.result);
        EXPECT_EQ(v.ok(), row.result == platform::kTrustOk);
        EXPECT_EQ(v.message, row.message);
        // The log has the code as a signed decimal, the message in hex: 0x80096010 for the changed
        // file is logged as -2146869232.
        EXPECT_TRUE(log.Contains(" VerifyEmbeddedSignature result is " +
                                 std::to_string(static_cast<int32_t>(row.result)) + ", " + row.message))
            << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
}

TEST_F(TrustTest, TheCaFileIsWhatMakesOurSignerTrusted) {
    const std::string good = MakeFile("good.exe", &pki_->signer);
    EXPECT_EQ(trust.VerifyEmbeddedSignature(good, "").result, platform::kTrustUntrustedRoot)
        << "the built-in anchor alone does not know the test CA";
    // A CA file that does not exist adds no anchor and gives no error of its own.
    EXPECT_EQ(trust.VerifyEmbeddedSignature(good, dir.path() + "/no-such-ca.pem").result,
              platform::kTrustUntrustedRoot);
    EXPECT_TRUE(trust.VerifyEmbeddedSignature(good, pki_->caCertFile).ok());
    // Trusting the other CA as well makes its signer good too.
    EXPECT_TRUE(
        trust.VerifyEmbeddedSignature(MakeFile("other.exe", &pki_->untrustedSigner), pki_->untrustedCaCertFile).ok());
}

TEST_F(TrustTest, OnlyThePinnedAnchorsCount) {
    const std::string good = MakeFile("good.exe", &pki_->signer);
    // The TLS store's variables never widen the signing anchors.
    setenv("SSL_CERT_FILE", pki_->caCertFile.c_str(), 1);
    // OpenSSL's default store reads these two variables, so a verifier that loaded that store
    // would accept the file below.
    setenv("SSL_CERT_DIR", pkiDir_->path().c_str(), 1);
    EXPECT_EQ(trust.VerifyEmbeddedSignature(good, "").result, platform::kTrustUntrustedRoot);
    // The variables belong to the whole process and would reach later tests. The EXPECT above does
    // not leave the test, so this runs even when it fails.
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    // A build pinned to the test CA needs no setting; its CRL comes with it.
    const std::string pinned = sample::ReadWholeFile(pki_->caCertFile) + sample::ReadWholeFile(pki_->caCrlFile);
    platform::OpenSslTrust pinnedTrust(clock, pinned);
    EXPECT_TRUE(pinnedTrust.VerifyEmbeddedSignature(good, "").ok());
    EXPECT_EQ(pinnedTrust.VerifyEmbeddedSignature(MakeFile("revoked.exe", &pki_->revokedSigner), "").result,
              platform::kTrustRevoked);
    // The extension is changed to .crl; in the second path the dot belongs to the folder, so .crl
    // is added to the name instead.
    EXPECT_EQ(platform::CrlBeside("/x/pki/ca.pem"), "/x/pki/ca.crl");
    EXPECT_EQ(platform::CrlBeside("/x.d/anchor"), "/x.d/anchor.crl");
}

TEST_F(TrustTest, EveryCaOfTheChainIsCheckedAgainstItsIssuersCrl) {
    // What is revoked here is the intermediate carried in the signature, so checking the signer's
    // certificate alone would miss it.
    const std::string viaGood = MakeChainFile("via-good.exe", chains_->viaIntermediate);
    const std::string viaRevoked = MakeChainFile("via-revoked.exe", chains_->viaRevokedIntermediate);
    const std::string pinnedRoot =
        sample::ReadWholeFile(chains_->rootCaFile) + sample::ReadWholeFile(chains_->rootCrlFile);
    platform::OpenSslTrust pinnedTrust(clock, pinnedRoot);
    struct Row {
        const char* what;
        platform::Trust& trust;
        std::string path, caFile;
        uint32_t result;
    };
    const Row rows[] = {
        {"intermediate the root's CRL does not list", trust, viaGood, chains_->rootCaFile, platform::kTrustOk},
        {"intermediate revoked by the CRL beside the root", trust, viaRevoked, chains_->rootCaFile,
         platform::kTrustRevoked},
        {"intermediate revoked by the pinned root's CRL", pinnedTrust, viaRevoked, "", platform::kTrustRevoked},
        // Without the CRL nothing is known of the revocation.
        {"root without its CRL", trust, viaRevoked, dir.path() + "/root.pem", platform::kTrustOk},
    };
    // Copied without its CRL, so no root.crl lies beside it. The table holds just the path, so the
    // copy is in time for the loop.
    fs::copy_file(chains_->rootCaFile, dir.path() + "/root.pem");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.trust.VerifyEmbeddedSignature(row.path, row.caFile).result, row.result);
    }
}

TEST_F(TrustTest, ACrlPastItsNextUpdateIsToldAndRefusesOnlyWhatItLists) {
    // Both signers have the same CA, whose CRL is old and lists the second alone. The list still
    // counts, though it blocks nobody else.
    const std::string good = MakeChainFile("stale-good.exe", chains_->staleSigner);
    const std::string listed = MakeChainFile("stale-listed.exe", chains_->staleRevokedSigner);
    const std::string pinnedStale =
        sample::ReadWholeFile(chains_->staleCaFile) + sample::ReadWholeFile(chains_->staleCrlFile);
    platform::OpenSslTrust pinnedTrust(clock, pinnedStale);
    const std::string told =
        " VerifyEmbeddedSignature CRL out of date, later revocations unknown (what it lists stays revoked): ";
    struct Row {
        const char* what;
        platform::Trust& trust;
        std::string path, caFile;
        uint32_t result;
    };
    const Row rows[] = {
        {"signer it does not list, CRL beside the CA file", trust, good, chains_->staleCaFile, platform::kTrustOk},
        {"signer it does not list, pinned CRL", pinnedTrust, good, "", platform::kTrustOk},
        {"signer it lists", trust, listed, chains_->staleCaFile, platform::kTrustRevoked},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        testlog::LogCapture log;
        EXPECT_EQ(row.trust.VerifyEmbeddedSignature(row.path, row.caFile).result, row.result);
        // Exactly one: the notice must not be repeated while the parts of the chain are checked.
        EXPECT_EQ(log.CountContaining(told), 1u) << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_EQ(log.CountContaining("CN=Corvalight Test Stale CRL CA"), 1u);
    }
    testlog::LogCapture log;
    EXPECT_TRUE(
        trust.VerifyEmbeddedSignature(MakeChainFile("fresh.exe", chains_->viaIntermediate), chains_->rootCaFile).ok());
    EXPECT_EQ(log.CountContaining(told), 0u) << "a current CRL is not mentioned";
}

TEST_F(TrustTest, CertificatesAreCheckedAtTheClocksTime) {
    const std::string good = MakeFile("good.exe", &pki_->signer);
    fakes::FakeClock later;
    // 400 days on must lie past the end of the signer's certificate. The file is good by the
    // system clock, so the expiry comes from the clock passed in.
    later.SetWall(std::chrono::system_clock::now() + std::chrono::hours(24 * 400));
    platform::OpenSslTrust lateTrust(later);
    EXPECT_EQ(lateTrust.VerifyEmbeddedSignature(good, pki_->caCertFile).result, platform::kTrustCertExpired);
}

TEST_F(TrustTest, SigningAgainReplacesTheSignature) {
    const std::string path = MakeFile("resigned.exe", &pki_->untrustedSigner);
    // Had the second signature been put after the first, the content size below would count the
    // old block and trailer and exceed 300,000.
    sample::SignFile(path, pki_->signer);
    auto block = platform::FindSignatureBlock(path);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->contentSize, 300'000u);
    EXPECT_TRUE(trust.VerifyEmbeddedSignature(path, pki_->caCertFile).ok());
    EXPECT_EQ(platform::UnsignedContentSize(path), 300'000u);
}

TEST(TrustMessageTest, MessagesByResult) {
    const std::string p = "/tmp/Arbelo_setup.exe";
    struct Row {
        uint32_t result, lastError;
        std::string message;
    };
    // For kTrustNoSignature the last error picks the text: three codes mean unsigned, 0 means
    // unknown. A result without a text of its own falls back to its hex code, as kTrustChaining
    // does.
    const Row rows[] = {
        {platform::kTrustOk, 0, "The file \"/tmp/Arbelo_setup.exe\" is signed and the signature was verified."},
        {platform::kTrustNoSignature, platform::kTrustNoSignature, "The file \"/tmp/Arbelo_setup.exe\" is not signed."},
        {platform::kTrustNoSignature, platform::kTrustSubjectFormUnknown,
         "The file \"/tmp/Arbelo_setup.exe\" is not signed."},
        {platform::kTrustNoSignature, platform::kTrustProviderUnknown,
         "The file \"/tmp/Arbelo_setup.exe\" is not signed."},
        {platform::kTrustNoSignature, 0,
         "An unknown error occurred trying to verify the signature of the \"/tmp/Arbelo_setup.exe\" file."},
        {platform::kTrustExplicitDistrust, 0, "The signature is present, but specifically disallowed."},
        {platform::kTrustSubjectNotTrusted, 0, "The signature is present, but not trusted."},
        {platform::kTrustSecuritySettings, 0,
         "CRYPT_E_SECURITY_SETTINGS - The hash representing the subject or the publisher wasn't explicitly trusted "
         "by the admin and admin policy has disabled user trust. No signature, publisher or timestamp errors."},
        {platform::kTrustChaining, 0, "Error is: 0x800b010a."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        EXPECT_EQ(platform::TrustMessage(row.result, row.lastError, p), row.message);
    }
}

TEST(SignatureBlockTest, TrailerLayout) {
    // Four different bytes show a wrong order at once. The 40 bytes are 12 of fields and 28 of
    // marker; the expected header needs its explicit length, as its first byte is zero and would
    // end the string.
    const std::string t = platform::MakeSignatureTrailer(0x01020304);
    ASSERT_EQ(t.size(), 40u);
    // algo, hash, id_type (2 = PKCS#7), signer_len, key_id_len, pad[3], sig_len big-endian
    EXPECT_EQ(t.substr(0, 12), std::string("\0\0\x02\0\0\0\0\0\x01\x02\x03\x04", 12));
    EXPECT_EQ(t.substr(12), "~Module signature appended~\n");
}

TEST(SamplePackageTest, TheBuiltPackageIsSignedAndItsDigestRecorded) {
    platform::SystemClock clock;
    platform::OpenSslTrust trust(clock);
    EXPECT_TRUE(trust.VerifyEmbeddedSignature(SAMPLE_PACKAGE_PATH, SAMPLE_PACKAGE_CA_FILE).ok());
    std::ifstream md5(std::string(SAMPLE_PACKAGE_PATH) + ".md5");
    std::string digest;
    // Reads up to the first blank. If the file cannot be opened the digest stays empty, which the
    // size check catches and the character check would not.
    md5 >> digest;
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(FakeTrustTest, AnswersFromItsTableThroughOs) {
    // Constructing the fake is what puts it behind Os().trust, so it must outlive the calls. A
    // path without an entry in results counts as good.
    fakes::FakeTrust fake;
    fake.results["/tmp/bad.exe"] = platform::kTrustNoSignature;
    testlog::LogCapture log;
    EXPECT_TRUE(platform::Os().trust->VerifyEmbeddedSignature("/tmp/good.exe", "ca.pem").ok());
    auto bad = platform::Os().trust->VerifyEmbeddedSignature("/tmp/bad.exe", "");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.message, "The file \"/tmp/bad.exe\" is not signed.");
    // kTrustNoSignature is 0x800b0100, which is -2146762496 as a signed 32-bit number.
    EXPECT_TRUE(
        log.Contains(" VerifyEmbeddedSignature result is -2146762496, The file \"/tmp/bad.exe\" is not signed."));
    ASSERT_EQ(fake.Calls().size(), 2u);
    EXPECT_EQ(fake.Calls()[0].extraCaFile, "ca.pem");
}

}  // namespace
