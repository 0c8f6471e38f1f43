// The keys, sign and verify subcommands of online-installer-kit.
#include <charconv>
#include <iostream>

#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"
#include "kit/sign/SignFile.h"
#include "kit/sign/TestKeys.h"
#include "kit/sign/VerifyFile.h"
#include "log/Log.h"
#include "platform/Clock.h"

namespace kit {

namespace {

// The defaults named here, "Test Maker" and 365, are set again in RunKeys, so a change to one has
// to be made in both.
const char kKeysUsage[] =
    "usage: online-installer-kit keys --out DIR [--name \"Maker Name\"] [--days N] [--force]\n"
    "  Makes a test CA and a code-signing certificate it issued, for trying things out.\n"
    "  --name   the maker named in the certificates (default \"Test Maker\")\n"
    "  --days   how long they are valid (default 365)\n"
    "  --force  replace files already in DIR\n";

const char kSignUsage[] =
    "usage: online-installer-kit sign --cert CERT.pem --key KEY.pem [--chain CAS.pem] FILE\n"
    "  Appends the code signature the online installer checks, replacing one FILE has.\n"
    "  --chain  the CAs between the certificate and the one the program trusts\n";

const char kVerifyUsage[] =
    "usage: online-installer-kit verify FILE --ca CA.pem\n"
    "  Checks FILE's signature as the online installer does, trusting CA.pem (and\n"
    "  the CRL beside it, CA.crl, when present).\n";

// Refuses several arguments as well as none, so `sign a b` is a usage error instead of signing a
// and quietly dropping b. The text in what completes the message: "FILE to sign" gives "give one
// FILE to sign".
std::string OnePositional(const Arguments& a, const char* what) {
    if (a.positional.size() != 1) throw UsageError(std::string("give one ") + what);
    return a.positional.front();
}

// Reads the whole text as one decimal number. from_chars takes no leading blank or plus sign,
// reports an empty text as an error and a number too big for int as out of range instead of
// wrapping it.
int Days(const std::string& text) {
    int days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    // The end check catches trailing text: "30d" parses as 30 but stops at the d, so it is
    // refused. The lower bound is needed because from_chars accepts a minus sign.
    if (error != std::errc() || end != text.data() + text.size() || days < 1 || days > 36500)
        throw UsageError("--days needs a whole number from 1 to 36500");
    return days;
}

// Takes the paths MakeTestKeys returned, so the text names the files really written, under
// whatever DIR was given.
void PrintKeysMade(const TestKeyFiles& f, const std::string& name) {
    std::cout << "Made TEST keys for \"" << name << "\", for trying things out only:\n"
              << "  " << f.caCert << "\n      the test CA: what the branded program trusts (`brand --ca`);\n"
              << "      `verify --ca` takes it\n"
              << "  " << f.caCrl << "\n      the CA's revocation list, empty; `brand` carries it with the CA\n"
              << "  " << f.caKey << "\n      the CA's private key: issues certificates and revocation lists\n"
              << "  " << f.signerCert << "\n      the code-signing certificate the CA issued: `sign --cert`\n"
              << "  " << f.signerKey << "\n      its private key, which signs: `sign --key`\n"
              << "A real maker keeps the CA key offline, never on the machine that signs, and\n"
              << "signs only with a code-signing certificate its CA issued.\n";
}

}  // namespace

int RunKeys(const std::vector<std::string>& args) {
    return RunSubcommand(args, kKeysUsage, [](const std::vector<std::string>& a) {
        // The first list holds the options that take a value, the second the flag that stands
        // alone.
        const Arguments parsed = ParseArguments(a, {"out", "name", "days"}, {"force"});
        if (!parsed.positional.empty()) throw UsageError("unexpected " + parsed.positional.front());
        const std::string out = parsed.Required("out");
        const std::string name = parsed.Optional("name", "Test Maker");
        // The name goes into the subject of both certificates, so an explicitly empty one is
        // refused.
        if (name.empty()) throw UsageError("--name may not be empty");
        const int days = Days(parsed.Optional("days", "365"));
        // MakeTestKeys runs while the arguments are evaluated, so nothing is announced if it
        // throws. Every argument has been checked by now, so a usage error leaves no files behind.
        PrintKeysMade(MakeTestKeys(out, name, days, parsed.Has("force")), name);
        return kExitOk;
    });
}

int RunSign(const std::vector<std::string>& args) {
    return RunSubcommand(args, kSignUsage, [](const std::vector<std::string>& a) {
        const Arguments parsed = ParseArguments(a, {"cert", "key", "chain"});
        const std::string file = OnePositional(parsed, "FILE to sign");
        // SignFile reads no chain file when that name is empty. The true keeps refuseUnfitSigner
        // on: a certificate the program would refuse ends the command before FILE is written.
        SignFile(file, parsed.Required("cert"), parsed.Required("key"), {parsed.Optional("chain"), true});
        std::cout << file << ": signed\n";
        return kExitOk;
    });
}

int RunVerify(const std::vector<std::string>& args) {
    return RunSubcommand(args, kVerifyUsage, [](const std::vector<std::string>& a) {
        const Arguments parsed = ParseArguments(a, {"ca"});
        const std::string file = OnePositional(parsed, "FILE to verify");
        const std::string ca = parsed.Required("ca");
        // The check logs as it does in the program; here only its one line is wanted.
        el::Configurations quiet;
        // The defaults come first, because they turn standard output on again. The reconfiguring
        // has to happen before VerifyFile runs, or its log lines would mix with the verdict.
        quiet.setToDefault();
        quiet.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
        el::Loggers::reconfigureAllLoggers(quiet);
        platform::SystemClock clock;
        const Verification v = VerifyFile(file, ca, clock);
        (v.good ? std::cout : std::cerr) << v.line << "\n";
        // The exit code carries the same verdict as the line, so a script need not read the text.
        return v.good ? kExitOk : kExitFailed;
    });
}

}  // namespace kit
