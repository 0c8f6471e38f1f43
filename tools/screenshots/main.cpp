// Renders the installer's views offscreen, the way the window paints them,
// and writes one PNG per view and language. Texts come from the language
// files as the language pass applies them.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "SkinTexts.h"
#include "platform/Clock.h"
#include "render/OffscreenRenderer.h"
#include "toolkit/Button.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/Progress.h"
#include "ui/CustomControls.h"

namespace {

using screenshots::FormatProgress;
using screenshots::ReadGroup;

struct Language {
    const char* code;
    const char* file;
    int item;            // index in the language list
    bool oneLineLicence; // the licence line fits on one line
};

const Language kLanguages[] = {
    {"en", "language_english.xml", 0, true},   {"ar", "language_arabic.xml", 8, true},
    {"zh-cn", "language_chinese.xml", 2, true}, {"hi", "language_hindi.xml", 15, false},
    {"th", "language_thai.xml", 16, false},     {"ru", "language_russian.xml", 6, false},
};

class Shooter {
public:
    Shooter(const std::filesystem::path& skin, std::filesystem::path out)
        : package_(skin), system_(package_, clock_), renderer_(system_.Images()), out_(std::move(out)) {}

    std::unique_ptr<toolkit::HeadlessWindow> MainWindow(const Language& lang) {
        auto window = system_.CreateHeadlessWindow("InstallMainWnd.xml", nullptr);
        if (!window) return nullptr;
        auto texts = ReadGroup(system_.Loader(), lang.file, "install_page");
        for (const auto& [key, text] : texts) {
            if (key != "extra_text") window->SetText(key, text);
        }
        window->SetText("install_label", FormatProgress(texts["install_label"], 0));
        window->SetInset("layout_bottom_set", lang.oneLineLicence ? toolkit::WindowView::Rect{0, 16, 0, 16}
                                                                  : toolkit::WindowView::Rect{0, 8, 0, 8});
        window->SelectItem("language_combox", lang.item);
        window->SetText("install_file_path_edit", "/home/user/.local/opt/Corvalight");
        progressTemplate_ = texts["install_label"];
        return window;
    }

    bool Shoot(toolkit::HeadlessWindow& window, const std::string& name) {
        auto start = std::chrono::steady_clock::now();
        render::Surface surface = renderer_.Render(window);
        auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::string path = (out_ / (name + ".png")).string();
        bool ok = render::OffscreenRenderer::WritePng(surface.get(), path);
        std::printf("%s %s (%.1f ms)\n", ok ? "wrote" : "FAILED", path.c_str(), took);
        return ok;
    }

    bool Views(const Language& lang, bool all) {
        bool ok = true;
        std::string suffix = std::string("_") + lang.code;
        auto window = MainWindow(lang);
        if (!window) return false;
        window->ResizeWindow(371);
        ok &= Shoot(*window, "welcome" + suffix);
        if (all) {
            window->ResizeWindow(571);
            window->SetSelected("install_setting", true);
            ok &= Shoot(*window, "settings" + suffix);
        }
        window->ResizeWindow(360);
        window->SelectPage("page_layout", 1);
        window->SelectPage("main_tablayout", 1);
        window->SetText("install_label", FormatProgress(progressTemplate_, 40));
        window->SetProgressValue("install_progress", 40);
        ok &= Shoot(*window, "running" + suffix);
        if (!all) return ok;
        window->SelectPage("main_tablayout", 0);
        ok &= Shoot(*window, "finish" + suffix);
        window->SetVisible("layout_install_ok", false);
        window->SetVisible("layout_install_fail", true);
        ok &= Shoot(*window, "failure" + suffix);
        return ok;
    }

    // How long one full window takes, fonts and images already loaded.
    void Time(const Language& lang) {
        auto window = MainWindow(lang);
        if (!window) return;
        window->ResizeWindow(571);
        renderer_.Render(*window);
        constexpr int kRounds = 20;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            window->ResizeWindow(i % 2 ? 571 : 570);  // the whole tree is placed again each time
            renderer_.Render(*window);
        }
        auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("main window 650x571: %.1f ms per offscreen render (full layout and paint)\n", took / kRounds);
    }

    bool MessageBox(const Language& lang, int kind) {
        struct Kind {
            int kind;
            const char *describe, *yes, *no;  // language keys; no = null: second button hidden
            bool icon;
        } kinds[] = {
            {2, "CancelDesText", "ContinueText", "CancelText", false},
            {7, "MD5FailDesText", "ConfirmText", nullptr, true},
            {11, "NoEnoughSpaceDesText", "OkButtonText", nullptr, true},
        };
        for (const Kind& k : kinds) {
            if (k.kind != kind) continue;
            auto box = system_.CreateHeadlessWindow("MessageBox.xml", nullptr);
            if (!box) return false;
            auto texts = ReadGroup(system_.Loader(), lang.file, "message_page");
            box->SetText("msg_describe", texts[k.describe]);
            box->SetText("btn_yes", texts[k.yes]);
            if (k.no != nullptr) box->SetText("btn_no", texts[k.no]);
            box->SetVisible("btn_no", k.no != nullptr);
            box->SetVisible("iconimage", k.icon);
            return Shoot(*box, "messagebox_" + std::to_string(kind) + "_" + lang.code);
        }
        return false;
    }

private:
    platform::SystemClock clock_;
    toolkit::DirectorySkinPackage package_;
    toolkit::HeadlessWindowSystem system_;
    render::OffscreenRenderer renderer_;
    std::filesystem::path out_;
    std::string progressTemplate_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skin folder> <output folder>\n", argv[0]);
        return 2;
    }
    ui::RegisterProgramControls(toolkit::ControlFactory::Global());
    std::filesystem::create_directories(argv[2]);
    Shooter shooter(argv[1], argv[2]);
    bool ok = true;
    for (const Language& lang : kLanguages) ok &= shooter.Views(lang, std::string(lang.code) == "en");
    for (int kind : {2, 7, 11}) ok &= shooter.MessageBox(kLanguages[0], kind);
    shooter.Time(kLanguages[0]);
    return ok ? 0 : 1;
}
