#include <gtest/gtest.h>

#include "platform/Processes.h"

using platform::SplitCommandLine;
using Words = std::vector<std::string>;

TEST(CommandLineTest, SplitsByTheWindowsRules) {
    struct Row {
        const char* line;
        Words words;
    };
    const Row rows[] = {
        {"", {}},
        {"a b c", {"a", "b", "c"}},
        // The installer's line has no program name: the first word is empty.
        {" /VERYSILENT /SP-", {"", "/VERYSILENT", "/SP-"}},
        {"p\ta\t\tb  ", {"p", "a", "b"}},
        {R"("/opt/My Apps/a b" x)", {"/opt/My Apps/a b", "x"}},
        // The program name knows no escapes and ends at its closing quote.
        {R"("a\"b c)", {"a\\", "b", "c"}},
        {R"(C:\dir\a.exe "x y")", {"C:\\dir\\a.exe", "x y"}},
        {R"("a"" b")", {"a", " b"}},
        // 2n backslashes and a quote: n backslashes, the quote opens.
        {R"(p a\\\\"b c" d)", {"p", "a\\\\b c", "d"}},
        // 2n+1 backslashes and a quote: n backslashes and a literal quote.
        {R"(p a\\\"b)", {"p", "a\\\"b"}},
        {R"(p a\\b)", {"p", "a\\\\b"}},
        // "" inside quotes: a literal quote, and the quotes end there.
        {R"(p "a""b")", {"p", "a\"b"}},
        {R"(p "a"" b")", {"p", "a\"", "b"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p a"b c"d)", {"p", "ab cd"}},
        {R"(p "a b)", {"p", "a b"}},
        // A folder ending in a backslash swallows its closing quote, which is
        // why the command lines here close folders with "/".
        {R"(p /DIR="C:\P\S\" /LANG=en)", {"p", "/DIR=C:\\P\\S\" /LANG=en"}},
        {R"( /VERYSILENT /SP- /NORESTART /DIR="/home/u/.local/opt/Corvalight/Arbelo Picture Reader/" /LANG=en )"
         R"(/LOG="/tmp/Arbelo Picture Reader_Setup_20260105070809.log" /sptrack "online_installer_301.exe")",
         {"", "/VERYSILENT", "/SP-", "/NORESTART", "/DIR=/home/u/.local/opt/Corvalight/Arbelo Picture Reader/",
          "/LANG=en", "/LOG=/tmp/Arbelo Picture Reader_Setup_20260105070809.log", "/sptrack",
          "online_installer_301.exe"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(SplitCommandLine(row.line), row.words);
    }
}
