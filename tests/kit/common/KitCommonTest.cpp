/*
 * Pins the behaviour the kit's subcommands share: reading arguments, turning exceptions into exit
 * codes, and moving whole files to and from disk. ParseArguments takes one list of names that need
 * a value and one of names that stand alone. RunSubcommand wraps a callback, so what
 * ParseArguments rejects inside it, or a Failure thrown there, comes back as a status instead of
 * escaping.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/FakeOs.h"
#include "kit/common/KitCommon.h"

namespace {

TEST(KitArguments, OptionsSwitchesAndPositionals) {
    // Both spellings, --ca=a.pem and --ca b.pem, collect under one name in the order given.
    const kit::Arguments a = kit::ParseArguments({"--skin", "s", "--ca=a.pem", "--ca", "b.pem", "--force", "out"},
                                                 {"skin", "ca"}, {"force"});
    EXPECT_EQ(a.Required("skin"), "s");
    EXPECT_EQ(a.All("ca"), (std::vector<std::string>{"a.pem", "b.pem"}));
    EXPECT_TRUE(a.Has("force"));
    EXPECT_EQ(a.positional, std::vector<std::string>{"out"});
    EXPECT_THROW(a.Required("ca"), kit::UsageError) << "repeated where one is needed";
    EXPECT_THROW(a.Required("out"), kit::UsageError);
}

TEST(KitArguments, UsageErrorsAreExitTwoAndFailuresExitOne) {
    const std::string usage = "usage: x\n";
    // The callback would return 7, so kExitOk shows that --help is answered without running it.
    EXPECT_EQ(kit::RunSubcommand({"--help"}, usage, [](auto&) { return 7; }), kit::kExitOk);
    EXPECT_EQ(kit::RunSubcommand({"--nope", "1"}, usage,
                                 [](auto& args) {
                                     kit::ParseArguments(args, {"skin"});
                                     return 0;
                                 }),
              kit::kExitUsage);
    EXPECT_EQ(kit::RunSubcommand({"--skin"}, usage,
                                 [](auto& args) {
                                     kit::ParseArguments(args, {"skin"});
                                     return 0;
                                 }),
              kit::kExitUsage)
        << "an option without its value";
    EXPECT_EQ(kit::RunSubcommand({}, usage, [](auto&) -> int { throw kit::Failure("f", "broken"); }), kit::kExitFailed);
}

TEST(KitFiles, WritingReplacesWholeAndReadingNamesTheFile) {
    fakes::TempDir dir;
    const std::string path = dir.path() + "/out.bin";
    // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
    // end after "a".
    kit::WriteFileAtomically(path, std::string("a\0b", 3), 0755);
    EXPECT_EQ(kit::ReadWholeFile(path), std::string("a\0b", 3));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0755));
    try {
        kit::ReadWholeFile(dir.path() + "/missing");
        FAIL();
    } catch (const kit::Failure& e) {
        EXPECT_NE(std::string(e.what()).find("/missing: "), std::string::npos) << e.what();
    }
    EXPECT_THROW(kit::WriteFileAtomically(dir.path() + "/no/such/folder/x", "x", 0644), kit::Failure);
}

}  // namespace
