/*
 * Turns the program's arguments into an Options value, words the usage text, and picks the
 * interface language asked for. Parsing touches no window and stops at the first bad argument with
 * one line of error text. A language code is stored unchecked, because the codes on offer are
 * known to the main window's list; ChooseLanguage tests it there once that window exists.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "config/Languages.h"
#include "text/Text.h"
#include "toolkit/Window.h"
#include "ui/InstallUIMainWnd.h"

namespace app {

std::optional<Options> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    // Exactly the one word, as the program has always been started for diagnostics.
    if (args.size() == 1 && args[0] == "debug") {
        options.debug = true;
        return options;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i onto it, so the loop does not read it
        // again as an option. With "--lang de", i goes from 0 to 1 here and the loop's own step
        // makes it 2. An empty value counts as missing.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--console") options.console = true;
        else if (a == "--yes" || a == "-y") options.yes = true;
        else if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--version") options.version = true;
        else if (a == "--lang") {
            if (!value(options.lang)) return std::nullopt;
        } else if (a == "--dir") {
            if (!value(options.dir)) return std::nullopt;
            // Children start in folders of their own: a relative folder would
            // name another place there.
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(options.dir, ec);
            if (ec) {
                error = "--dir " + options.dir + ": " + ec.message();
                return std::nullopt;
            }
            // "/opt/x/../app/" normalises to "/opt/app/", whose last part is empty; taking the
            // parent drops the slash and leaves "/opt/app". The root folder has no last part
            // either and is kept as it is.
            std::filesystem::path folder = absolute.lexically_normal();
            if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
            options.dir = folder.string();
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    return options;
}

// The language codes are fixed text here, while ChooseLanguage goes by the window's list: a change
// to that list has to be repeated here by hand.
std::string UsageText(const std::string& program) {
    // clang-format off
    return "Usage: " + program + " [--console] [--yes] [--lang CODE] [--dir PATH]\n"
           "       " + program + " debug | --help | --version\n"
           "\n"
           "Downloads, verifies and installs the product, then starts it.\n"
           "\n"
           "  --console     run in the terminal (also used when no display can be opened)\n"
           "  --yes         agree to the licence and install without asking; with the\n"
           "                window, start at once and answer message boxes with their\n"
           "                first button\n"
           "  --lang CODE   user-interface language, as the language list offers it\n"
           "                (en, ja, zh-cn, es, de, fr, ru, pt, ar, it, zh-tw, ko, nl, id,\n"
           "                tr, hi, th, my, se, cz)\n"
           "  --dir PATH    install folder, as the folder button would choose it\n"
           "  debug         mirror the log on standard output\n"
           "\n"
           "Exit codes in the console: 0 installed, 1 failed or cancelled, 2 usage error,\n"
           "3 region not served, 4 another instance is running.\n";
    // clang-format on
}

std::string ChooseLanguage(ui::InstallUIMainWnd& window, const std::string& code) {
    if (code.empty()) return {};
    toolkit::Window& view = *window.GetWindow();
    const char* const list = "language_combox";
    std::string offered;
    for (int i = 0; i < view.GetChildCount(list); ++i) {
        const std::string item = view.GetChildUserData(list, i);
        if (text::EqualNoCase(item, code)) {
            view.SelectItem(list, i);
            // Passes on the list's own spelling, not the typed one, which may differ in case.
            window.ApplyLanguage(FuntionImpl::LanguageValueOf(item));
            return {};
        }
        offered += (offered.empty() ? "" : ", ") + item;
    }
    return "--lang " + code + ": this installer does not offer that language (it offers " +
           (offered.empty() ? std::string("none") : offered) + ")";
}

}  // namespace app
