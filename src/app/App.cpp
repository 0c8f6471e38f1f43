// The composition root: start-up in its order, the message loop, shut-down.
#include "app/App.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/BackendLoader.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "app/SingleInstance.h"
#include "app/WindowMode.h"
#include "config/Brand.h"
#include "config/ConfigureLabels.h"
#include "config/Languages.h"
#include "config/LogSetup.h"
#include "config/TestSettings.h"
#include "install/InstallSession.h"
#include "install/PreInstallCheck.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Firewall.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/Locale.h"
#include "platform/Os.h"
#include "platform/SystemInfo.h"
#include "platform/Trust.h"
#include "queries/RegionCheck.h"
#include "report/CSingleUserLog.h"
#include "report/Events.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/LayoutTexts.h"
#include "toolkit/Window.h"
#include "toolkit/ZipSkinPackage.h"
#include "transfer/CaStore.h"
#include "ui/CustomControls.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/MessageBoxWnd.h"

namespace app {

namespace {

using install::kExitAnotherInstance;
using install::kExitFailed;
using install::kExitFinished;
using install::kExitRegionBlocked;
using install::kExitUsage;

// The skin's Downloader_id, cut from the embedded configuration as the
// early duplicate check does; empty when the package cannot be read.
std::string EarlyDownloaderId(const toolkit::SkinPackage* package) {
    if (package == nullptr) return {};
    auto xml = package->Read("configure/configure.xml");
    if (!xml) return {};
    std::string text = xml->size() >= 3 ? xml->substr(3) : std::string();
    return config::CutDownloaderId(text);
}

// The skin's company folder, which names the firewall entry before the
// window reads its configuration.
std::string EarlyCompanyFolder(const toolkit::SkinPackage* package) {
    auto xml = package != nullptr ? package->Read("configure/configure.xml") : std::nullopt;
    ConfigureFields fields;
    if (xml) config::ApplyStartupLabels(toolkit::LayoutTexts(*xml, "configure/configure.xml"), fields);
    return CompanyFolderOf(fields);
}

// The product this program is, appended by online-installer-kit brand; its
// anchors replace the built-in ones. Null, after one line, without one.
const config::Brand* LoadBrand() {
    const config::BrandRead read = config::ReadBrandFile("/proc/self/exe");
    if (read.state == config::BrandRead::kDamaged) {
        std::fprintf(stderr,
                     "online-installer: the product data inside this program is damaged (%s); download the "
                     "installer again.\n",
                     read.fault.c_str());
        return nullptr;
    }
    if (read.state == config::BrandRead::kAbsent) {
        std::fputs(
            "online-installer: this program carries no product (a maker brands it with "
            "\"online-installer-kit brand\"), or its download was cut short: download the installer again.\n",
            stderr);
        return nullptr;
    }
    config::SetProgramBrand(read.brand);
    const config::Brand* brand = config::ProgramBrand();
    if (!brand->signerAnchorsPem.empty()) {
        const platform::Services os = platform::Os();
        platform::ReplaceService(&platform::Services::trust, static_cast<platform::Trust*>(new platform::OpenSslTrust(
                                                                 *os.clock, brand->signerAnchorsPem)));
    }
    return brand;
}

// One line for a skin the program cannot show; kExitFailed.
int SkinDamaged(const char* why) {
    std::fprintf(stderr,
                 "online-installer: the product's skin inside this program is damaged (%s); download the "
                 "installer again.\n",
                 why);
    return kExitFailed;
}

// The language rows' locales are matched first, so a row is all a new
// language needs, even one whose locale the OS layer's table lacks.
void MatchLanguageLocales() {
    const platform::Services os = platform::Os();
    platform::ReplaceService(&platform::Services::locale, static_cast<platform::Locale*>(new platform::PosixLocale(
                                                              *os.env, FuntionImpl::LanguageLocales())));
}

// Leaves without running static destructors: the background threads of the
// window (queries, install flow) and the reporter's sender may still run.
// Every exit after the reporter exists goes this way.
[[noreturn]] void Leave(int code) {
    el::Loggers::flushAll();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

class InstanceMutex {
public:
    bool Take(int downloaderId, bool& existed) {
        char name[64];
        std::snprintf(name, sizeof name, "MXQ_Downloader_%d", downloaderId);
        std::lock_guard<std::mutex> guard(mutex_);
        return lock_.Create(platform::Os().folders->RuntimeFolder(), name, existed);
    }
    void Release() {
        std::lock_guard<std::mutex> guard(mutex_);
        lock_.Release();
    }

private:
    std::mutex mutex_;
    platform::InstanceLock lock_;
};

// The front end the window talks to: the console (over the headless back
// end in real time), or the screen with its shell and, for --yes, the
// passive driver.
class Frontend {
    ui::Presenter quiet_;  // first: the context below refers to it

public:
    Frontend(const Options& options, const toolkit::SkinPackage& package, toolkit::WindowSystem* screen,
             report::UsageSink& events)
        : consoleMode(screen == nullptr), console(options, ::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1),
          passive(1500),
          headless(consoleMode ? std::make_unique<toolkit::HeadlessWindowSystem>(package, *platform::Os().clock)
                               : nullptr),
          system(consoleMode ? *headless : *screen), context{system, Shell(), PresenterFor(options), events} {
        if (headless) headless->SetRealTime(true);
        context.passive = !consoleMode && options.yes;
    }

    const bool consoleMode;
    Console console;
    WindowShell windowShell;
    PassiveDriver passive;
    std::unique_ptr<toolkit::HeadlessWindowSystem> headless;
    toolkit::WindowSystem& system;
    ui::UiContext context;

private:
    ui::Shell& Shell() { return consoleMode ? static_cast<ui::Shell&>(console) : windowShell; }
    ui::Presenter& PresenterFor(const Options& options) {
        if (consoleMode) return console;
        return options.yes ? static_cast<ui::Presenter&>(passive) : quiet_;
    }
};

// Parses the command line; answers --help, --version and usage errors
// itself, which leaves nothing to run.
std::optional<Options> ReadOptions(int argc, char** argv, int& exitCode) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::string program = argc > 0 ? argv[0] : "online-installer";
    auto options = ParseCommandLine(args, error);
    exitCode = 0;
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), UsageText(program).c_str());
        exitCode = kExitUsage;
    } else if (options->help) {
        std::fputs(UsageText(program).c_str(), stdout);
    } else if (options->version) {
        std::printf("online-installer %s\n",
                    platform::Os().system->GetModuleVersion(platform::Os().folders->ExecutablePath()).c_str());
    } else {
        return options;
    }
    return std::nullopt;
}

void PrintTest() {
    std::printf("test");
    std::fflush(stdout);
}

// The window when a display opens; none (the console) otherwise. A window
// back end that cannot be loaded (GTK missing) is told in one line.
std::unique_ptr<toolkit::WindowSystem> OpenScreen(const Options& options, const toolkit::SkinPackage* package) {
    if (package) ui::RegisterProgramControls(toolkit::ControlFactory::Global());
    std::unique_ptr<toolkit::WindowSystem> screen;
    if (package && !options.console) {
        std::string why;
        screen = OpenWindowBackend(*package, *platform::Os().clock, why);
        if (!why.empty()) std::fprintf(stderr, "No window: %s; going on in the console.\n", why.c_str());
    }
    return screen;
}

// Takes the per-product instance lock; leaves when another run holds it.
void TakeInstanceMutex(InstanceMutex& mutex, ui::InstallUIMainWnd& window, bool consoleMode) {
    window.SetReleaseInstanceMutex([&mutex] { mutex.Release(); });
    bool existed = false;
    const int downloaderId = window.Config().GetDownloaderId();
    mutex.Take(downloaderId, existed);
    if (!FuntionImpl::IsAutoRun() && existed) {
        LOG(INFO) << " Already exist instance, id is: " << downloaderId;
        if (consoleMode) std::fputs("Another start of this installer is running.\n", stderr);
        Leave(consoleMode ? kExitAnotherInstance : 0);
    }
}

// The region check, then the message loop until the window closes. The
// console's exit code.
int RunMainWindow(Frontend& front, ui::InstallUIMainWnd& window, const Options& options) {
    if (front.consoleMode) front.console.Attach(*front.headless, window);
    if (queries::IsNotSupport(window.Host(), false)) {
        ui::MessageBoxWnd box(front.context, 14, window.Language());
        box.DoModal(nullptr);
        report::events::CountryStartupForbidden(front.context.events);
        window.GetWindow()->CloseWindow(0);
        front.system.RunModal([&] { return window.GetWindow()->IsClosed(); });
        return kExitRegionBlocked;
    }
    window.GetWindow()->CenterWindow();
    window.GetWindow()->ShowWindow(true);
    if (front.consoleMode) {
        front.console.Begin();
    } else {
        if (!options.dir.empty()) {
            front.windowShell.PresetFolder(options.dir);
            window.Press("browser_btn");
        }
        if (options.yes) front.passive.Begin(window);
    }
    front.system.Run();
    return front.consoleMode ? front.console.ExitCode() : kExitFinished;
}

}  // namespace

int Run(int argc, char** argv) {
    Console::BlockInterrupts();
    int exitCode = 0;
    const auto options = ReadOptions(argc, argv, exitCode);
    if (!options) return exitCode;

    FuntionImpl::SetLogMirror(options->debug);
    FuntionImpl::ConfigureEarlyLog();
    MatchLanguageLocales();
    if (options->debug) PrintTest();
    const config::Brand* brand = LoadBrand();
    if (brand == nullptr) return kExitFailed;
    std::unique_ptr<toolkit::ZipSkinPackage> package = toolkit::ZipSkinPackage::Open(
        reinterpret_cast<const unsigned char*>(brand->skinZip.data()), brand->skinZip.size());
    // The digest matched, so the maker branded a skin that is no archive.
    if (!package) return SkinDamaged("it is no skin archive");
    std::unique_ptr<toolkit::WindowSystem> screen = OpenScreen(*options, package.get());
    const bool consoleMode = !screen;
    // Otherwise every HTTPS request fails with nothing but curl's code in the log.
    if (const std::string line = transfer::MissingCaStoreLine(); !line.empty()) {
        LOG(INFO) << " " << line;
        if (consoleMode) std::fprintf(stderr, "%s\n", line.c_str());
    }

    CSingleUserLog& reporter = CSingleUserLog::Instance();

    const std::string earlyId = EarlyDownloaderId(package.get());
    const std::string socketName =
        InstanceSocketName("QV_UI_Frame_" + earlyId, ::getuid(), platform::Os().folders->RuntimeFolder());
    if (!earlyId.empty() && !FuntionImpl::IsAutoRun() && AskRunningInstanceToPresent(socketName)) {
        if (consoleMode)
            std::fputs("Another start of this installer is running; it was asked to show itself.\n", stderr);
        Leave(consoleMode ? kExitAnotherInstance : 0);
    }

    // Its texts belong on standard output, which people read only with "debug".
    std::ostream discard(nullptr);
    platform::RegisterFirewallException(platform::Os().folders->ExecutablePath(),
                                        platform::FirewallEntryName(EarlyCompanyFolder(package.get())),
                                        options->debug ? std::cout : discard);

    Frontend front(*options, *package, screen.get(), reporter);
    front.context.identifyReporter = [&reporter](const report::ReportIdentity& id) {
        reporter.SetReportInfo(id.downloaderId, id.siteId, id.languageId, id.productName, id.extraDownloadUrl,
                               id.toolkit, id.workFolder, id.mainPid, id.host);
    };
    install::InstallSession session;
    ui::InstallUIMainWnd window(front.context, session);
    front.windowShell.SetMainWindow(&window);
    if (!window.Create()) {
        SkinDamaged("its main window does not load");
        Leave(consoleMode ? kExitFailed : 0);
    }
    // A code the list does not offer is a usage error, before the window shows.
    if (const std::string refused = ChooseLanguage(window, options->lang); !refused.empty()) {
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "online-installer", refused.c_str());
        Leave(kExitUsage);
    }
    InstanceMutex mutex;
    TakeInstanceMutex(mutex, window, consoleMode);
    PresentListener listener;
    listener.Start(socketName, [&window] { window.PostWindowMessage(ui::InstallUIMainWnd::kMsgPresent, 0); });

    const int code = RunMainWindow(front, window, *options);
    install::RemoveEmptyFoldersMadeForInstall(session);  // a cancel may end the run before its flow does

    LOG(INFO) << " Wait exit 1";
    listener.Stop();
    front.system.Images().Clear();
    mutex.Release();
    LOG(INFO) << " Wait exit 2";
    reporter.WaitThreadForExit();
    LOG(INFO) << " Wait exit 3";
    Leave(consoleMode ? code : 0);
}

}  // namespace app
