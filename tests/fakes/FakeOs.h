#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Folders.h"
#include "platform/Locale.h"
#include "platform/Network.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

namespace fakes {

class FakeEnvironment final : public platform::Environment {
public:
    std::optional<std::string> Get(const std::string& name) const override;
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> vars_;
};

// Every folder under one temporary root the test owns.
class FakeFolders final : public platform::Folders {
public:
    explicit FakeFolders(std::string root);
    std::string ExecutablePath() const override { return exeDir + "/online-installer"; }
    std::string ExecutableDir() const override { return exeDir; }
    std::string TempFolder() const override { return temp; }
    std::string DesktopFolder() const override { return desktop; }
    std::string DownloadFolder() const override { return download; }
    std::string ProgramFilesFolder() const override { return programFiles; }
    std::string RegistryFolder() const override { return registry; }
    std::string RuntimeFolder() const override { return runtime; }

    std::string root, exeDir, temp, desktop, programFiles, registry, runtime;
    std::string download;  // not made: a fresh home may have none
};

class FakeLocale final : public platform::Locale {
public:
    int UserUiLanguageId() const override { return languageId; }
    std::string UserRegion() const override { return region; }
    int languageId = 1033;
    std::string region = "US";
};

class FakeNetwork final : public platform::Network {
public:
    bool IsNetworkAlive(const std::string&) const override { return alive.load(); }
    std::vector<std::string> DesktopProxiesFor(const std::string&) const override { return desktopProxies; }
    std::atomic<bool> alive{true};            // a test may bring it back while a worker reads it
    std::vector<std::string> desktopProxies;  // the desktop says nothing
};

class FakeSystemInfo final : public platform::SystemInfo {
public:
    bool IsWow64() const override { return wow64; }
    std::string GetSystemOsName() const override { return osName; }
    int ProcessId() const override { return 4242; }
    std::string GetModuleVersion(const std::string&) const override { return version; }
    bool wow64 = true;
    std::string osName = "Debian GNU/Linux 12 (bookworm)";
    std::string version = "2.5.0.0";
};

// A whole fake OS in a fresh temporary folder, installed into platform::Os()
// for the lifetime of the object (the previous set comes back afterwards).
// The registry is the real file store, inside the temporary folder.
// The real processes, but a snapshot lists only this test process's own
// descendants: a program of the same name that another test (or another
// copy of the suite) runs at that moment is not "the product running".
class OwnProcesses final : public platform::Processes {
public:
    explicit OwnProcesses(platform::Processes* real) : real_(real) {}
    std::unique_ptr<platform::Process> StartArgs(const std::string& program, const std::vector<std::string>& args,
                                                 const std::string& workingFolder, int* error) override {
        return real_->StartArgs(program, args, workingFolder, error);
    }
    bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder, bool asInvokingUser,
                       int* error) override {
        return real_->StartDetached(argv, workingFolder, asInvokingUser, error);
    }
    bool StartDetachedFile(int fd, const std::string& path, const std::vector<std::string>& argv,
                           const std::string& workingFolder, bool asInvokingUser, int* error) override {
        return real_->StartDetachedFile(fd, path, argv, workingFolder, asInvokingUser, error);
    }
    std::optional<std::vector<platform::ProcessEntry>> Snapshot() override;
    bool ShellOpen(const std::string& target, int* error) override { return real_->ShellOpen(target, error); }
    bool ShowInFileManager(const std::string& path) override { return real_->ShowInFileManager(path); }
    bool MarkExecutable(const std::string& path) override { return real_->MarkExecutable(path); }

private:
    platform::Processes* real_;
};

class FakeOs {
public:
    FakeOs();
    ~FakeOs();
    FakeOs(const FakeOs&) = delete;
    FakeOs& operator=(const FakeOs&) = delete;

    // Writes the test settings file beside the fake executable (mode 0644).
    void WriteTestSettings(const std::string& iniText) const;

    platform::ScopedServices restore;
    std::string root;
    FakeEnvironment env;
    FakeFolders folders;
    FakeLocale locale;
    FakeNetwork network;
    FakeSystemInfo system;
    platform::FileRegistry registry;
    OwnProcesses processes{platform::Os().processes};
};

// A fresh, empty temporary folder removed (with its contents) at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fakes
