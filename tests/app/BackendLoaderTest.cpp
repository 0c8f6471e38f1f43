#include "app/BackendLoader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Descriptor and what it names.
std::map<int, std::string> OpenDescriptors() {
    std::map<int, std::string> open;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (::readlink(link.c_str(), target, sizeof target - 1) > 0) open[std::atoi(entry->d_name)] = target;
        }
        ::closedir(dir);
    }
    return open;
}

int Memfds() {
    int count = 0;
    for (const auto& [fd, target] : OpenDescriptors()) count += target.find("memfd:") != std::string::npos;
    return count;
}

// Each load is a module of its own, also when a failed load left a
// descriptor number free; only close-on-exec descriptors stay.
TEST(BackendLoaderTest, AModuleInMemoryLoadsAndRunsEachTime) {
    const std::string bytes = ReadFile(LOADER_PROBE_MODULE);
    ASSERT_FALSE(bytes.empty());
    void* previous = nullptr;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        std::string why;
        EXPECT_EQ(app::LoadModuleFromMemory("no module", "loader-probe-bad", why), nullptr);
        why.clear();
        void* module = app::LoadModuleFromMemory(bytes, "loader-probe", why);
        ASSERT_NE(module, nullptr) << why;
        EXPECT_TRUE(why.empty());
        EXPECT_NE(module, previous);
        previous = module;
        auto answer = reinterpret_cast<int (*)()>(::dlsym(module, "oi_probe_answer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);  // its constructor ran
    }
    int kept = 0;
    for (const auto& [fd, target] : OpenDescriptors()) {
        if (target.find("memfd:loader-probe") == std::string::npos) continue;
        EXPECT_EQ(target.find("loader-probe-bad"), std::string::npos) << "a failed load kept descriptor " << fd;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
        ++kept;
    }
    EXPECT_EQ(kept, 2);
}

TEST(BackendLoaderTest, BytesThatAreNoModuleGiveWhyAndNoHandle) {
    struct Row {
        const char* what;
        std::string bytes;
    };
    // (A cut module is no case: the bytes are linked in whole, and glibc
    // itself faults on mappings past the end of a file.)
    const Row rows[] = {
        {"text", "not a shared object\n"},
        {"nothing", ""},
    };
    const int before = Memfds();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string why;
        EXPECT_EQ(app::LoadModuleFromMemory(row.bytes, "loader-probe-bad", why), nullptr);
        EXPECT_NE(why.find("/proc/self/fd/"), std::string::npos) << why;
        EXPECT_EQ(Memfds(), before);
    }
}

// A library of the module that is missing (GTK on a server) is named in
// why, and nothing stays loaded or open.
TEST(BackendLoaderTest, AMissingLibraryOfTheModuleIsNamed) {
    const std::string bytes = ReadFile(LOADER_PROBE_NEEDS_MODULE);
    ASSERT_FALSE(bytes.empty());
    const int before = Memfds();
    std::string why;
    EXPECT_EQ(app::LoadModuleFromMemory(bytes, "loader-probe-needs", why), nullptr);
    EXPECT_NE(why.find("libloader_missing.so: cannot open shared object file"), std::string::npos) << why;
    EXPECT_EQ(Memfds(), before);
}

}  // namespace
