// The sample product's silent installer. It takes the options of the
// product's real installer: "/VERYSILENT", "/SP-", "/NORESTART", "/DIR=<folder>",
// "/LANG=<code>", "/LOG=<file>" (or "/LOG" for a log in the temporary
// folder) and "/sptrack <value>", case-insensitive. It copies the payload's
// files into the folder, writes the log and the product's uninstall key.
//
// Behaviour comes from the payload's settings, each overridden by a variable:
//   run_ms          SAMPLE_INSTALLER_RUN_MS     run this long before installing
//   stop_file       SAMPLE_INSTALLER_STOP_FILE  ...but go on at once when this file appears
//   pid_file        SAMPLE_INSTALLER_PID_FILE   write the installer's pid here first
//   exit_code       SAMPLE_INSTALLER_EXIT_CODE  fail with this code, installing nothing
//   netframe        SAMPLE_INSTALLER_NETFRAME   write NetFrameCheck.db asking for this version
//   registry_folder SAMPLE_INSTALLER_REGISTRY   folder of the registry store
// Exit codes: 0 installed; 1 no payload; 4 the folder or a file cannot be
// written; anything set by exit_code.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SamplePayload.h"
#include "platform/Environment.h"
#include "platform/FileRegistry.h"
#include "platform/Folders.h"
#include "platform/SystemInfo.h"

namespace fs = std::filesystem;

namespace {

// The optional fields keep an option that was not given apart from one given with an empty value.
// A bare "/LOG" leaves log set but empty, which main turns into a default path, while an absent
// log means that no log is opened.
struct Options {
    bool verySilent = false, silent = false, noStartupPrompt = false, noRestart = false;
    std::optional<std::string> dir, lang, log, track;
    std::vector<std::string> unknown;
};

// The lambda takes an unsigned char because toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Strips one surrounding pair of quotes, so "\"/opt/My App\"" becomes "/opt/My App". The size
// check keeps a lone quote from counting as both the opening and the closing one.
std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Options are matched against the upper-cased copy, but values are cut from the original argument,
// so paths keep their case: "/dir=/opt/App" gives "/opt/App". The numbers passed to substr are the
// prefix lengths, 5 for "/DIR=" and 6 for "/LANG=". "/SPTRACK" takes the next argument as its
// value, whatever it looks like, and gets an empty string when it comes last.
Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string up = Upper(arg);
        if (up == "/VERYSILENT") o.verySilent = true;
        else if (up == "/SILENT") o.silent = true;
        else if (up == "/SP-") o.noStartupPrompt = true;
        else if (up == "/NORESTART") o.noRestart = true;
        else if (up.rfind("/DIR=", 0) == 0) o.dir = Unquote(arg.substr(5));
        else if (up.rfind("/LANG=", 0) == 0) o.lang = arg.substr(6);
        else if (up == "/LOG") o.log = "";
        else if (up.rfind("/LOG=", 0) == 0) o.log = Unquote(arg.substr(5));
        else if (up == "/SPTRACK") o.track = i + 1 < argc ? std::string(argv[++i]) : std::string();
        else o.unknown.push_back(arg);
    }
    return o;
}

std::string Now() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Taken from the same reading of the clock as the seconds above, so both parts describe one
    // moment. The remainder keeps it within 0 to 999, which fits the three digits of the format.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

class SetupLog {
public:
    void Open(const std::string& path) {
        // Truncation means that each run starts its log afresh, even when the path is reused.
        out_.open(path, std::ios::binary | std::ios::trunc);
        Line("Log opened.");
    }
    // Can be called whether or not a log was asked for. On a stream that was never opened, the
    // first write fails and leaves the stream in an error state, so later calls return at the
    // check. A failed open has the same effect from the start.
    void Line(const std::string& text) {
        if (!out_) return;
        out_ << Now() << "   " << text << "\n";
        // Flushing after each line lets another process follow the log while the installer is
        // still waiting or copying.
        out_.flush();
    }

private:
    std::ofstream out_;
};

// The environment wins over the payload: with SAMPLE_INSTALLER_RUN_MS=500 and a packed run_ms of
// 2000 the result is "500". An empty variable counts as unset, so it cannot blank out a packed
// setting. A key found in neither place gives an empty string, which callers treat as "not
// configured".
std::string Setting(const platform::Environment& env, const sample::Payload& payload, const char* key,
                    const char* variable) {
    if (auto v = env.Get(variable); v && !v->empty()) return *v;
    auto it = payload.settings.find(key);
    return it == payload.settings.end() ? std::string() : it->second;
}

std::string SelfPath() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// Writes beside the target and renames over it, so the target name never refers to a half-written
// file. The inner block closes the stream before the mode is set and the file renamed. Returns
// false if the data cannot be written or the rename fails.
bool WriteFile(const std::string& path, const std::string& data, uint32_t mode) {
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) return false;
    }
    ::chmod(tmp.c_str(), mode & 07777);
    std::error_code ec;
    // The temporary file shares the target's folder, which keeps the rename within one directory;
    // it replaces an existing file of that name.
    fs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    platform::LinuxEnvironment env;
    platform::LinuxFolders folders(env);
    const Options opt = Parse(argc, argv);

    SetupLog log;
    if (opt.log) {
        std::string path = *opt.log;
        if (path.empty()) path = folders.TempFolder() + "/Setup Log " + Now().substr(0, 10) + " #001.txt";
        log.Open(path);
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
    log.Line("Command line: " + commandLine);
    log.Line(std::string("Options: VERYSILENT=") + (opt.verySilent ? "1" : "0") +
             " SILENT=" + (opt.silent ? "1" : "0") + " SP-=" + (opt.noStartupPrompt ? "1" : "0") +
             " NORESTART=" + (opt.noRestart ? "1" : "0"));
    for (const auto& u : opt.unknown) log.Line("Unknown option: " + u);

    auto payload = sample::ReadPayload(SelfPath());
    if (!payload) {
        log.Line("No payload found in " + SelfPath());
        std::cerr << "sample-installer: no payload\n";
        return 1;
    }
    const std::string product = payload->settings["product_name"];
    const std::string version = payload->settings["version"];
    log.Line("Setup of " + product + " " + version);

    // A test waits for this very process, not for any of the same name.
    if (const std::string pidFile = Setting(env, *payload, "pid_file", "SAMPLE_INSTALLER_PID_FILE"); !pidFile.empty()) {
        std::ofstream(pidFile + ".part") << ::getpid() << "\n";
        std::error_code ec;
        fs::rename(pidFile + ".part", pidFile, ec);  // a reader never sees half a number
    }
    const std::string runMs = Setting(env, *payload, "run_ms", "SAMPLE_INSTALLER_RUN_MS");
    const std::string stopFile = Setting(env, *payload, "stop_file", "SAMPLE_INSTALLER_STOP_FILE");
    if (!runMs.empty()) {
        log.Line("Running for " + runMs + " ms");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoll(runMs.c_str()));
        std::error_code ec;
        while (std::chrono::steady_clock::now() < until && !(!stopFile.empty() && fs::exists(stopFile, ec)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string exitCode = Setting(env, *payload, "exit_code", "SAMPLE_INSTALLER_EXIT_CODE");
    if (!exitCode.empty() && std::atoi(exitCode.c_str()) != 0) {
        log.Line("Setup failed on request with exit code " + exitCode);
        return std::atoi(exitCode.c_str());
    }

    std::string dir = opt.dir ? *opt.dir : folders.ProgramFilesFolder() + "/Corvalight/" + product;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string lang = opt.lang ? *opt.lang : "en";
    log.Line("Dest dir: " + dir);
    log.Line("Language: " + lang);
    log.Line("Tracking: " + (opt.track ? *opt.track : std::string("(none)")));

    if (!platform::MakeFolders(dir)) {
        log.Line("Cannot create the folder " + dir);
        return 4;
    }
    for (const auto& f : payload->files) {
        const std::string target = dir + "/" + f.name;
        log.Line("Installing file: " + target);
        if (!WriteFile(target, f.data, f.mode)) {
            log.Line("Cannot write " + target);
            return 4;
        }
    }
    const std::string netframe = Setting(env, *payload, "netframe", "SAMPLE_INSTALLER_NETFRAME");
    if (!netframe.empty()) {
        log.Line("Writing NetFrameCheck.db for " + netframe);
        if (!WriteFile(dir + "/NetFrameCheck.db",
                       "[Settings]\nNetFrameworkVersion=" + netframe + "\n[Text]\nTitle=" + product + "\n", 0644))
            return 4;
    }

    std::string registryFolder = Setting(env, *payload, "registry_folder", "SAMPLE_INSTALLER_REGISTRY");
    if (registryFolder.empty()) registryFolder = folders.RegistryFolder();
    platform::FileRegistry registry(registryFolder);
    platform::LinuxSystemInfo system;
    const std::string key = std::string("SOFTWARE\\") + (system.IsWow64() ? "WOW6432Node\\" : "") +
                            "Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + product + "}_is1";
    const auto hive = platform::Hive::LocalMachine;
    bool ok = registry.CreateKey(hive, key) && registry.SetString(hive, key, "Inno Setup: Language", lang) &&
              registry.SetString(hive, key, "Inno Setup: App Path", dir) &&
              registry.SetString(hive, key, "InstallLocation", dir + "/") &&
              registry.SetString(hive, key, "DisplayName", product) &&
              registry.SetString(hive, key, "DisplayVersion", version);
    log.Line(ok ? "Uninstall key written: " + key : "Cannot write the uninstall key " + key);
    log.Line("Installation process succeeded.");
    log.Line("Log closed.");
    return 0;
}
