#include "platform/Firewall.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "platform/FileRegistry.h"

namespace {

// The sample's company folder names the entry as the original product did.
const std::string kEntry = platform::FirewallEntryName("Corvalight");

TEST(FirewallTest, NamesTheEntryAfterTheCompany) {
    EXPECT_EQ(kEntry, "Corvalight_steup1.0.0.1");
    EXPECT_EQ(platform::FirewallEntryName("Lumen Works"), "Lumen Works_steup1.0.0.1");
}

TEST(FirewallTest, AddsTheProgramOnceAndFindsItEnabledLater) {
    fakes::FakeOs os;
    const std::string exe = "/opt/Corvalight/online-installer";
    std::ostringstream first;
    EXPECT_EQ(platform::RegisterFirewallException(exe, kEntry, first), 0);
    EXPECT_EQ(first.str(),
              "Authorized application /opt/Corvalight/online-installer is disabled in the firewall.\n"
              "Authorized application /opt/Corvalight/online-installer is now enabled in the firewall.\n");
    EXPECT_EQ(os.registry.GetString(platform::Hive::LocalMachine, platform::kFirewallAppsKey, exe),
              "/opt/Corvalight/online-installer:*:Enabled:Corvalight_steup1.0.0.1");

    std::ostringstream second;
    EXPECT_EQ(platform::RegisterFirewallException(exe, kEntry, second), 0);
    EXPECT_EQ(second.str(), "Authorized application /opt/Corvalight/online-installer is enabled in the firewall.\n");
}

TEST(FirewallTest, ADisabledEntryIsEnabledAgain) {
    fakes::FakeOs os;
    const std::string exe = "/home/u/a:b/online-installer";  // a ":" in the path itself
    ASSERT_TRUE(os.registry.CreateKey(platform::Hive::LocalMachine, platform::kFirewallAppsKey));
    ASSERT_TRUE(os.registry.SetString(platform::Hive::LocalMachine, platform::kFirewallAppsKey, exe,
                                      exe + ":*:Disabled:Corvalight_steup1.0.0.1"));
    std::ostringstream out;
    EXPECT_EQ(platform::RegisterFirewallException(exe, kEntry, out), 0);
    EXPECT_EQ(out.str(),
              "Authorized application /home/u/a:b/online-installer is disabled in the firewall.\n"
              "Authorized application /home/u/a:b/online-installer is now enabled in the firewall.\n");
    EXPECT_EQ(os.registry.GetString(platform::Hive::LocalMachine, platform::kFirewallAppsKey, exe),
              exe + ":*:Enabled:Corvalight_steup1.0.0.1");
}

TEST(FirewallTest, AnUnreachableStoreAnswersMinusOne) {
    fakes::FakeOs os;
    // A store whose folder is a plain file can never be written.
    const std::string blocked = os.root + "/blocked";
    std::ofstream(blocked) << "x";
    platform::FileRegistry broken(blocked);
    platform::ScopedService<platform::Registry> useBroken(&platform::Services::registry, &broken);
    std::ostringstream out;
    EXPECT_EQ(platform::RegisterFirewallException("/opt/x", kEntry, out), -1);
    EXPECT_EQ(out.str(), "get_CurrentProfile failed: 0x80004005\nWindowsFirewallInitialize failed: 0x80004005\n");
}

}  // namespace
