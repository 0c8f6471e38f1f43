// keys, sign and verify run as the maker runs them: the real kit executable
// in a temporary folder, its exit code and output read back.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "SampleKit.h"
#include "fakes/FakeOs.h"
#include "kit/sign/Certificates.h"
#include "platform/Clock.h"
#include "platform/SignatureBlock.h"
#include "platform/Trust.h"
#include "support/ProcessWait.h"
#include "support/SigningChain.h"
#include "support/Spawn.h"

namespace {
namespace fs = std::filesystem;

// Starts the kit executable as a child process for each command and checks its exit code, its two
// output streams and the files it leaves. SetUpTestSuite makes two key sets and a sample PKI once;
// the tests read these shared files and write their own under dir. Files signed through Sign are
// judged twice in the main cases: by the kit's verify command and by ProgramCheck, which calls the
// platform trust code inside the test process, so that the two verdicts cannot drift apart.
// Signing has to come before either check, since it changes the file in place.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that could not be opened yields no characters, so a missing path reads as an empty
    // string instead of failing here.
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// child process can open the file.
void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// mt19937 gives the same sequence for the same seed everywhere, so equal arguments give equal
// bytes; each char keeps the low eight bits of one draw.
std::string Bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives 0, which matches none of the modes expected here, so a missing file fails the check.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Counts newline characters, not pieces of text: a message without a final newline counts as 0, so
// an expected 1 also demands the line end.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// exit stays -1 when the child could not be started, a value that none of the expected codes 0, 1
// and 2 can match.
struct KitRun {
    int exit = -1;
    std::string out, err;
};

// Runs the kit with args in dir, standard output and error kept apart.
KitRun Kit(const std::string& dir, const std::vector<std::string>& args) {
    // The counter lives as long as the test process, so runs in the same folder never share output
    // file names.
    static int runs = 0;
    const std::string stem = dir + "/kit-run-" + std::to_string(++runs);
    std::vector<std::string> argv = {OI_KIT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    KitRun r;
    // The child works in dir, which is why a relative argument such as "--out made" ends up below
    // the test's folder.
    const pid_t pid = support::Spawn(argv, {.output = stem + ".out", .errors = stem + ".err", .folder = dir});
    if (pid > 0) r.exit = support::FinishChild(pid);  // -1: killed after three minutes
    r.out = Read(stem + ".out");
    r.err = Read(stem + ".err");
    // Both capture files go away once read, so that the folder holds only what the kit left there;
    // the tests that look at folder contents depend on it.
    fs::remove(stem + ".out");
    fs::remove(stem + ".err");
    return r;
}

// The program's own check, as the installer runs it with SignerCaFile set.
platform::TrustVerdict ProgramCheck(const std::string& file, const std::string& caFile) {
    // Declared before trust, so it is destroyed after the object that was given it.
    platform::SystemClock clock;
    platform::OpenSslTrust trust(clock, "");
    return trust.VerifyEmbeddedSignature(file, caFile);
}

class SignSubcommands : public ::testing::Test {
protected:
    // One set of keys from the kit, a second one from another "maker", and
    // the sample PKI for the certificates the kit never makes.
    static void SetUpTestSuite() {
        // Held by pointer because the suite's data is made here, after static initialisation, and
        // released in TearDownTestSuite, not at process exit.
        suite_ = new fakes::TempDir();
        pki_ = new sample::CodeSigningPki(sample::MakeCodeSigningPki(suite_->path() + "/pki"));
        // Both sets get the same maker name, so a check that compared names alone could not tell a
        // signer of one from a signer of the other.
        for (const char* name : {"keys", "other"}) {
            const KitRun r = Kit(suite_->path(), {"keys", "--out", name, "--name", "Acme Tools"});
            ASSERT_EQ(r.exit, 0) << r.err;
        }
    }
    static void TearDownTestSuite() {
        // Released in reverse order of creation: the PKI was made in a folder below suite_.
        delete pki_;
        delete suite_;
    }
    // Static, like Other, because Sign uses it in default arguments, where a non-static member
    // could not be called.
    static std::string Keys(const std::string& file) { return suite_->path() + "/keys/" + file; }
    static std::string Other(const std::string& file) { return suite_->path() + "/other/" + file; }

    // A 200 KB file in the test's folder, mode 0755 like a package.
    std::string MakeFile(const std::string& name) {
        const std::string path = dir.path() + "/" + name;
        // The fixed size and seed give every file the same content, at offsets 0 to 199,999.
        // Whatever signing appends therefore starts at offset 200,000, which the damaged-block
        // case relies on.
        Write(path, Bytes(200'000, 11));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The default arguments are evaluated at each call, so they see suite_ after SetUpTestSuite
    // has filled it.
    KitRun Sign(const std::string& file, const std::string& cert = Keys("signer.pem"),
                const std::string& key = Keys("signer.key")) {
        return Kit(dir.path(), {"sign", "--cert", cert, "--key", key, file});
    }

    static fakes::TempDir* suite_;
    static sample::CodeSigningPki* pki_;
    // GoogleTest builds a new fixture object for each test, so this folder is not shared between
    // tests as suite_ is.
    fakes::TempDir dir;
};
fakes::TempDir* SignSubcommands::suite_ = nullptr;
sample::CodeSigningPki* SignSubcommands::pki_ = nullptr;

TEST_F(SignSubcommands, KeysWritesTheCaItsEmptyCrlAndAPrivateCodeSigningKey) {
    const KitRun r = Kit(dir.path(), {"keys", "--out", "made", "--name", "Acme Tools", "--days", "30"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("trying things out"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("offline"), std::string::npos) << r.out;
    // The path is expected just as it was given to --out, relative, with its description on the
    // next line.
    EXPECT_NE(r.out.find("made/ca.pem\n      the test CA: what the branded program trusts"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("made/signer.key\n      its private key, which signs"), std::string::npos) << r.out;
    EXPECT_EQ(Mode(dir.path() + "/made/ca.key"), 0600u);
    EXPECT_EQ(Mode(dir.path() + "/made/signer.key"), 0600u);
    // Five entries are the CA's certificate, key and CRL and the signer's certificate and key;
    // anything left over from writing them would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() + "/made"), fs::directory_iterator()), 5)
        << "no temporary file is left";

    kit::Cert signer = kit::ReadCert(dir.path() + "/made/signer.pem");
    EXPECT_EQ(kit::SubjectText(signer.get()), "CN=Acme Tools,O=Acme Tools");
    // The 30-day lifetime is bracketed by a day on each side, so the seconds between making the
    // certificate and reading the clock here do not matter.
    const time_t in29Days = time(nullptr) + 29 * kit::kSecondsPerDay;
    const time_t in31Days = time(nullptr) + 31 * kit::kSecondsPerDay;
    // X509_cmp_time is positive when the certificate's time is the later one, negative when it is
    // not, and 0 on error, so an unreadable time fails both checks. The cast is there because the
    // function takes a non-const pointer.
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(signer.get()), const_cast<time_t*>(&in29Days)), 0);
    EXPECT_LT(X509_cmp_time(X509_get0_notAfter(signer.get()), const_cast<time_t*>(&in31Days)), 0);

    const std::string crl = Read(dir.path() + "/made/ca.crl");
    // rfind with position 0 can only match at the very start, which makes this a prefix test that
    // does not search the rest.
    EXPECT_EQ(crl.rfind("-----BEGIN X509 CRL-----", 0), 0u) << crl;
}

TEST_F(SignSubcommands, ASignedFilePassesTheProgramsCheckAndVerify) {
    const std::string file = MakeFile("setup.exe");
    // Taken before signing, as the reference for what must survive two signatures unchanged.
    const std::string content = Read(file);
    KitRun r = Sign(file);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Mode(file), 0755u) << "signing keeps the file's mode";

    // What the program does with a downloaded package and the maker's CA.
    const platform::TrustVerdict verdict = ProgramCheck(file, Keys("ca.pem"));
    EXPECT_TRUE(verdict.ok()) << verdict.message;
    platform::SystemClock clock;
    platform::OpenSslTrust pinned(clock, Read(Keys("ca.pem")) + Read(Keys("ca.crl")));
    EXPECT_TRUE(pinned.VerifyEmbeddedSignature(file, "").ok()) << "the CA built in, with its CRL";

    r = Kit(dir.path(), {"verify", file, "--ca", Keys("ca.pem")});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, file + ": signature good, signed by CN=Acme Tools,O=Acme Tools\n");

    // Signing again replaces the block: one signature over the same content.
    r = Sign(file, Other("signer.pem"), Other("signer.key"));
    ASSERT_EQ(r.exit, 0) << r.err;
    // A second block added behind the first would make the unsigned part larger than the original
    // 200,000 bytes.
    EXPECT_EQ(platform::UnsignedContentSize(file), content.size());
    EXPECT_EQ(Read(file).compare(0, content.size(), content), 0);
    EXPECT_TRUE(ProgramCheck(file, Other("ca.pem")).ok());
    // The first maker's CA accepted this file earlier; its refusal now shows that the old
    // signature is gone and not merely joined by another.
    EXPECT_FALSE(ProgramCheck(file, Keys("ca.pem")).ok());
}

TEST_F(SignSubcommands, VerifyTellsWhyAFileFails) {
    // The kit's CA with a CRL that lists its own signer.
    const std::string revokedCa = dir.path() + "/revoking/ca.pem";
    // The CRL is found beside the CA file, so the revoking one gets a folder of its own; put into
    // the shared keys folder, it would revoke the signer for other tests too.
    fs::create_directories(dir.path() + "/revoking");
    fs::copy_file(Keys("ca.pem"), revokedCa);
    {
        kit::Cert ca = kit::ReadCert(Keys("ca.pem"));
        kit::Key caKey = kit::ReadKey(Keys("ca.key"));
        kit::Cert signer = kit::ReadCert(Keys("signer.pem"));
        // Signed with the CA's own key from the keys command, so the list comes from the same
        // issuer as the signer it names.
        Write(dir.path() + "/revoking/ca.crl",
              kit::CrlPem(ca.get(), caKey.get(), {signer.get()}, -3600, 30 * kit::kSecondsPerDay));
    }
    const std::string good = Keys("ca.pem");
    struct Row {
        const char* what;
        // Called inside the loop, so each file is made and signed under its row's trace and not
        // while the table is built.
        std::function<std::string()> make;  // the file to verify
        std::string caFile;
        const char* why;
    };
    const Row rows[] = {
        {"a byte changed after signing",
         [&] {
             const std::string f = MakeFile("changed.exe");
             EXPECT_EQ(Sign(f).exit, 0);
             std::string bytes = Read(f);
             // Flipping a bit always changes the byte, whatever it was, and offset 1000 lies well
             // inside the signed content.
             bytes[1000] ^= 0x20;
             Write(f, bytes);
             return f;
         },
         good, "changed after signing"},
        {"never signed", [&] { return MakeFile("unsigned.exe"); }, good, "not signed"},
        {"signed by another maker's CA",
         [&] {
             const std::string f = MakeFile("other.exe");
             EXPECT_EQ(Sign(f, Other("signer.pem"), Other("signer.key")).exit, 0);
             return f;
         },
         good, "signed by a certificate the CA did not issue"},
        {"signer listed in the CRL beside the CA",
         [&] {
             const std::string f = MakeFile("revoked.exe");
             EXPECT_EQ(Sign(f).exit, 0);
             return f;
         },
         revokedCa, "revoked"},
        {"signature block damaged",
         [&] {
             const std::string f = MakeFile("damaged.exe");
             EXPECT_EQ(Sign(f).exit, 0);
             std::string bytes = Read(f);
             // The content fills 0 to 199,999, so this index is the first appended byte. A DER
             // sequence opens with 0x30, so writing 0 is sure to change it.
             bytes[200'000] = 0;  // the first byte of the DER signature
             Write(f, bytes);
             return f;
         },
         good, "signature block damaged"},
        {"no such file", [&] { return dir.path() + "/missing.exe"; }, good, "cannot be read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = row.make();
        // The program's check runs on the same file and CA as the kit's verify below, and both
        // have to refuse.
        const platform::TrustVerdict verdict = ProgramCheck(file, row.caFile);
        EXPECT_FALSE(verdict.ok());
        const KitRun r = Kit(dir.path(), {"verify", file, "--ca", row.caFile});
        // 1 means that the command ran and the file failed; 2 is kept for usage errors.
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(file + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(row.why), std::string::npos) << r.err;
        // Words a maker reads, not the Windows code the program's log keeps.
        EXPECT_EQ(r.err.find("0x8"), std::string::npos) << r.err;
    }
}

TEST_F(SignSubcommands, SignRefusesWhatTheProgramWouldRefuseAndLeavesTheFile) {
    struct Row {
        const char* what;
        std::string cert, key;
        std::string file;    // empty: a fresh file to sign
        // Not always the file being signed: with a mismatched key it is the key file, with an
        // unfit certificate the certificate file.
        std::string blamed;  // the file the one line names
        const char* fault;
    };
    const Row rows[] = {
        {"no extended key usage",
         pki_->noUsageSigner.certFile,
         pki_->noUsageSigner.keyFile,
         {},
         pki_->noUsageSigner.certFile,
         "has no codeSigning extended key usage"},
        {"for TLS servers only",
         pki_->serverOnlySigner.certFile,
         pki_->serverOnlySigner.keyFile,
         {},
         pki_->serverOnlySigner.certFile,
         "has no codeSigning extended key usage"},
        {"expired",
         pki_->expiredSigner.certFile,
         pki_->expiredSigner.keyFile,
         {},
         pki_->expiredSigner.certFile,
         "expired"},
        {"the CA's key for the signer's certificate",
         Keys("signer.pem"),
         Keys("ca.key"),
         {},
         Keys("ca.key"),
         "is not the key of"},
        {"a certificate given as the key",
         Keys("signer.pem"),
         Keys("signer.pem"),
         {},
         Keys("signer.pem"),
         "holds no PEM private key"},
        {"no certificate file",
         dir.path() + "/none.pem",
         Keys("signer.key"),
         {},
         dir.path() + "/none.pem",
         "No such file"},
        {"no file to sign", Keys("signer.pem"), Keys("signer.key"), dir.path() + "/none.exe", dir.path() + "/none.exe",
         "No such file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // MakeFile truncates and refills the same name, so no row sees bytes from the row before.
        const std::string file = row.file.empty() ? MakeFile("refused.exe") : row.file;
        const std::string before = Read(file);
        const KitRun r = Sign(file, row.cert, row.key);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err.rfind(row.blamed + ": ", 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(row.fault), std::string::npos) << r.err;
        // Comparing the whole content would also show a partly written block. For the row without
        // a file both reads are empty, so a file created with content would fail here.
        EXPECT_EQ(Read(file), before);
    }
}

TEST_F(SignSubcommands, ChainCarriesTheCasBetweenSignerAndAnchor) {
    const testpki::SigningChains chains = testpki::MakeSigningChains(dir.path() + "/chains");
    struct Row {
        const char* what;
        testpki::ChainSigner signer;
        bool withChain;
        // The exit code expected of verify; 0 also stands for a good verdict from ProgramCheck.
        int exit;
        const char* said;
    };
    const Row rows[] = {
        {"intermediate carried", chains.viaIntermediate, true, 0, ": signature good, signed by CN=Corvalight Test"},
        {"intermediate left out", chains.viaIntermediate, false, 1, "signed by a certificate the CA did not issue"},
        {"intermediate revoked by the root's CRL", chains.viaRevokedIntermediate, true, 1, "revoked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = MakeFile("chained.exe");
        std::vector<std::string> args = {"sign", "--cert", row.signer.certFile, "--key", row.signer.keyFile};
        // Goes in before the file is appended, so the file stays the last argument, after all
        // options.
        if (row.withChain) args.insert(args.end(), {"--chain", row.signer.chainFile});
        args.push_back(file);
        // Signing has to succeed even in the rows that fail later: a missing or revoked
        // intermediate shows only when the file is verified against the root.
        ASSERT_EQ(Kit(dir.path(), args).exit, 0);
        EXPECT_EQ(ProgramCheck(file, chains.rootCaFile).ok(), row.exit == 0);
        const KitRun r = Kit(dir.path(), {"verify", file, "--ca", chains.rootCaFile});
        EXPECT_EQ(r.exit, row.exit);
        // A good result is printed on standard output and a fault on standard error, so the two
        // are joined to let one column serve both.
        EXPECT_NE((r.out + r.err).find(row.said), std::string::npos) << r.out << r.err;
    }
}

TEST_F(SignSubcommands, KeysNeverReplacesFilesUnlessForced) {
    const std::string out = dir.path() + "/keys";
    ASSERT_EQ(Kit(dir.path(), {"keys", "--out", out}).exit, 0);
    const std::string caBefore = Read(out + "/ca.pem");

    KitRun r = Kit(dir.path(), {"keys", "--out", out});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, out + "/ca.pem: exists; --force replaces it\n");
    EXPECT_EQ(Read(out + "/ca.pem"), caBefore);

    // One file of the set is enough to stop all of them.
    const std::string partial = dir.path() + "/partial";
    fs::create_directories(partial);
    // Only the signer's key is there beforehand, and its content is not a key at all: the file's
    // existence alone has to stop the command.
    Write(partial + "/signer.key", "mine");
    r = Kit(dir.path(), {"keys", "--out", partial});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, partial + "/signer.key: exists; --force replaces it\n");
    EXPECT_EQ(Read(partial + "/signer.key"), "mine");
    // The CA certificate is absent, so the refusal came before any of the set was written, not
    // halfway through.
    EXPECT_FALSE(fs::exists(partial + "/ca.pem"));

    r = Kit(dir.path(), {"keys", "--out", out, "--force"});
    EXPECT_EQ(r.exit, 0) << r.err;
    // Forcing makes a new CA instead of keeping the old one, so files signed under the earlier set
    // no longer match this ca.pem.
    EXPECT_NE(Read(out + "/ca.pem"), caBefore);
    EXPECT_EQ(Mode(out + "/ca.key"), 0600u);
}

TEST_F(SignSubcommands, UsageErrorsExitTwoAndHelpExitsZero) {
    const std::vector<std::vector<std::string>> usageErrors = {
        {"keys"},                                                 // no --out
        {"keys", "--out", "k", "--days", "0"},                    // no lifetime
        {"keys", "--out", "k", "--days", "ten"},                  // not a number
        {"keys", "--out", "k", "extra"},                          // nothing positional
        {"keys", "--out", "k", "--name", ""},                     // no maker
        {"sign", "--cert", "c.pem", "f.exe"},                     // no --key
        {"sign", "--cert", "c.pem", "--key", "k.pem"},            // no file
        {"sign", "--cert", "c", "--key", "k", "a", "b"},          // two files
        {"sign", "--cert", "c", "--key", "k", "--ca", "x", "f"},  // an option of verify
        {"verify", "f.exe"},                                      // no --ca
        {"verify", "--ca", "ca.pem"},                             // no file
    };
    for (const auto& args : usageErrors) {
        SCOPED_TRACE(testing::PrintToString(args));
        const KitRun r = Kit(dir.path(), args);
        EXPECT_EQ(r.exit, 2);
        // args[0] is the subcommand, so each error must show that command's own usage text, on
        // standard error.
        EXPECT_NE(r.err.find("usage: online-installer-kit " + args[0]), std::string::npos) << r.err;
    }
    // One look after the loop covers all the argument lists, since Kit has already removed its own
    // capture files.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a usage error writes nothing";
    for (const char* sub : {"keys", "sign", "verify"}) {
        SCOPED_TRACE(sub);
        const KitRun r = Kit(dir.path(), {sub, "--help"});
        EXPECT_EQ(r.exit, 0);
        // Help that was asked for goes to standard output and opens with the usage line, while the
        // same line after an error goes to standard error.
        EXPECT_EQ(r.out.rfind(std::string("usage: online-installer-kit ") + sub, 0), 0u) << r.out;
    }
}

}  // namespace
