#include "fakes/FakeOs.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fakes {
namespace fs = std::filesystem;

namespace {
std::string MakeTemp() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and it
    // creates the folder under a name not yet in use.
    std::string tmpl = (fs::temp_directory_path() / "oi-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}
}  // namespace

std::optional<std::string> FakeEnvironment::Get(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void FakeEnvironment::Set(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    vars_[name] = value;
}

void FakeEnvironment::Unset(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    vars_.erase(name);
}

FakeFolders::FakeFolders(std::string r)
    : root(r), exeDir(r + "/bin"), temp(r + "/tmp"), desktop(r + "/home/Desktop"), programFiles(r + "/opt"),
      registry(r + "/registry"), runtime(r + "/run"), download(r + "/home/Downloads") {
    for (const auto& d : {exeDir, temp, desktop, programFiles, registry, runtime}) fs::create_directories(d);
    fs::permissions(temp, fs::perms::owner_all);  // as private as the real one
}

TempDir::TempDir() : path_(MakeTemp()) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

FakeOs::FakeOs() : root(MakeTemp()), folders(root), registry(folders.registry) {
    platform::Services os = platform::Os();
    os.env = &env;
    os.folders = &folders;
    os.locale = &locale;
    os.network = &network;
    os.system = &system;
    os.registry = &registry;
    os.processes = &processes;
    platform::SetOs(os);
}

std::optional<std::vector<platform::ProcessEntry>> OwnProcesses::Snapshot() {
    auto all = real_->Snapshot();
    if (!all) return all;
    const int self = ::getpid();
    std::vector<platform::ProcessEntry> own;
    for (const auto& entry : *all)
        if (platform::DescendsFrom(entry.pid, self)) own.push_back(entry);
    return own;
}

FakeOs::~FakeOs() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

void FakeOs::WriteTestSettings(const std::string& iniText) const {
    const std::string path = folders.exeDir + "/qv_downloader.cfg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << iniText;
    // Only a file that nobody else can write counts.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace fakes
