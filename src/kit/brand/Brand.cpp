// online-installer-kit brand: the generic program plus a maker's skin,
// anchors and endpoints, as one product's online installer.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "config/Brand.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "kit/Subcommands.h"
#include "kit/brand/Endpoints.h"
#include "kit/brand/SkinCheck.h"
#include "kit/common/KitCommon.h"
#include "kit/sign/Anchors.h"
#include "kit/sign/Certificates.h"
#include "platform/Trust.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

// Printed by RunSubcommand for --help, and on the error stream after the message of a usage error.
const char kUsage[] =
    "usage: online-installer-kit brand --skin DIR --ca CA.pem [--ca CA.pem]... [--endpoints FILE]\n"
    "                                  [--program GENERIC] --out FILE\n"
    "\n"
    "Writes the online installer of one product: the generic program (default: online-installer-generic\n"
    "beside this kit) with the skin folder, the code-signing CAs its packages must chain to (a CRL beside\n"
    "a CA as <name>.crl goes with it) and the endpoints (an INI file whose [Endpoints] section takes the\n"
    "same keys as the test settings; CaFile and SignerCaFile name PEM files whose certificates are\n"
    "carried inside). The skin is checked first; the first fault is reported and nothing is written.\n";

std::string ReadCertificates(const std::string& file) {
    std::string pem = ReadWholeFile(file);
    ReadCerts(file);  // throws unless a certificate loads
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    return pem;
}

// One line "<file>: <key> ..." for an endpoint the program would not use.
void CheckEndpointKeys(const std::string& file, const std::string& text) {
    const std::vector<std::string> known = config::Settings::Keys();
    for (const auto& [key, value] : EndpointLines(text, "Endpoints")) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            const auto nearest = NearestKey(key, known);
            throw Failure(file, "unknown key " + key + (nearest ? " (did you mean " + *nearest + "?)" : std::string()) +
                                    "; the program would keep its built-in value");
        }
        if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            throw Failure(file, key + " holds a control character");
        if (const std::string fault = EndpointValueFault(key, value); !fault.empty())
            throw Failure(file, key + "=" + value + " " + fault);
    }
}

void ReadEndpoints(const std::string& file, config::Brand& brand) {
    const std::string text = ReadWholeFile(file);
    CheckEndpointKeys(file, text);
    const fs::path base = fs::path(file).parent_path();
    bool any = false;
    for (const auto& key : config::Settings::Keys()) {
        auto value = FuntionImpl::FindIniString(text, "Endpoints", key);
        if (!value) continue;
        any = true;
        if (key == config::Settings::kCaFile || key == config::Settings::kSignerCaFile) {
            // A path means nothing on the user's machine: the certificates travel.
            if (value->empty()) continue;
            const std::string pemFile = fs::path(*value).is_absolute() ? *value : (base / *value).string();
            if (key == config::Settings::kCaFile) brand.tlsCasPem += ReadCertificates(pemFile);
            else brand.signerAnchorsPem += ReadAnchorsPem({pemFile});
            continue;
        }
        brand.endpoints[key] = *value;
    }
    if (!any) throw Failure(file, "has no [Endpoints] key the program knows");
}

// The skin folder as the zip the program reads, the same bytes for the same
// files: sorted names, fixed times.
std::string ZipSkin(const std::string& folder, const std::string& scratch) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).generic_string());
    // Directory iteration has no defined order, so without the sort the same skin could give
    // different bytes.
    std::sort(names.begin(), names.end());
    int error = 0;
    zip_t* zip = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw Failure(scratch, "cannot be made");
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        // libzip reads the file's content when the archive is closed, so the skin files must stay
        // in place until zip_close.
        zip_source_t* source = zip_source_file(zip, path.c_str(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful zip_file_add hands the source to the archive; only after a failed one
            // is it still the caller's to free.
            if (source) zip_source_free(source);
            zip_discard(zip);
            throw Failure(path, "cannot be added to the skin");
        }
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 315532800, 0);  // 1980-01-01
    }
    if (zip_close(zip) != 0) {
        // After a failed close the archive is still open and owns the error text, so the text is
        // copied before the discard.
        const std::string why = zip_strerror(zip);
        zip_discard(zip);
        throw Failure(scratch, why);
    }
    std::string bytes = ReadWholeFile(scratch);
    ::unlink(scratch.c_str());
    return bytes;
}

// A file shipped beside the kit.
std::string BesideKit(const std::string& name) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

// The program's image without any brand it already carries.
std::string ReadProgram(const std::string& file) {
    std::string bytes = ReadWholeFile(file);
    if (bytes.compare(0, 4,
                      "\x7f"
                      "ELF") != 0)
        throw Failure(file, "is no program");
    const config::BrandRead read = config::ReadBrandFile(file);
    if (read.state == config::BrandRead::kDamaged) throw Failure(file, "carries damaged product data: " + read.fault);
    bytes.resize(read.programLength);
    return bytes;
}

int Brand(const std::vector<std::string>& args) {
    const Arguments a = ParseArguments(args, {"skin", "ca", "endpoints", "program", "out"});
    if (!a.positional.empty()) throw UsageError("unexpected " + a.positional.front());
    const std::string skin = a.Required("skin"), out = a.Required("out");
    const std::vector<std::string> cas = a.All("ca");
    if (cas.empty()) throw UsageError("missing --ca");

    if (auto fault = FirstSkinFault(skin)) throw std::runtime_error(*fault);
    for (const auto& warning : SkinWarnings(skin, BesideKit("sample-skin")))
        std::cerr << "warning: " << warning << "\n";
    const std::string program = ReadProgram(a.Optional("program", BesideKit("online-installer-generic")));
    config::Brand brand;
    brand.signerAnchorsPem = ReadAnchorsPem(cas);
    if (a.Has("endpoints")) ReadEndpoints(a.Required("endpoints"), brand);
    brand.skinZip = ZipSkin(skin, out + ".skin-" + std::to_string(::getpid()) + ".zip");

    const std::string branded = program + config::EncodeBrand(brand);
    WriteFileAtomically(out, branded, 0755);
    const auto labels = ConfigureXmlLabels(ReadWholeFile(skin + "/configure/configure.xml"));
    std::cout << out << ": the online installer of " << labels.at("Software_name") << ", " << branded.size()
              << " bytes\n";
    return kExitOk;
}

}  // namespace

int RunBrand(const std::vector<std::string>& args) { return RunSubcommand(args, kUsage, Brand); }

}  // namespace kit
