/*
 * Checks a named lock that lives as a file in a given folder and is contested between processes.
 * Create returns whether the call worked, its last argument tells whether another holder exists,
 * and Held() tells whether this object owns the lock. Forked children play the other process and
 * report through exit codes or a pipe.
 */
#include "platform/InstanceLock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"

TEST(InstanceLockTest, SecondHolderSeesItExistAndItIsFreedOnRelease) {
    fakes::TempDir dir;
    platform::InstanceLock first;
    // Preset to the opposite of the expected answer, so Create has to write it.
    bool existed = true;
    ASSERT_TRUE(first.Create(dir.path(), "MXQ_Downloader_301", existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(first.Held());

    // Another process asking for the same name.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::InstanceLock second;
        bool e = false;
        bool ok = second.Create(dir.path(), "MXQ_Downloader_301", e);
        platform::InstanceLock other;
        bool e2 = true;
        bool ok2 = other.Create(dir.path(), "MXQ_Downloader_302", e2);
        // Failed expectations in the child would not reach the parent's results, so the whole
        // verdict travels in the exit code.
        _exit(ok && e && !second.Held() && ok2 && !e2 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "same id existed, another id did not";

    first.Release();
    platform::InstanceLock again;
    ASSERT_TRUE(again.Create(dir.path(), "MXQ_Downloader_301", existed));
    EXPECT_FALSE(existed);
}

TEST(InstanceLockTest, KernelFreesTheLockWhenTheHolderDies) {
    fakes::TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::InstanceLock lock;
        bool e = false;
        lock.Create(dir.path(), "MXQ_Downloader_7", e);
        (void)!write(fds[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    // The byte is sent after Create, so the lock is already taken when the parent tries.
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    platform::InstanceLock mine;
    bool existed = false;
    ASSERT_TRUE(mine.Create(dir.path(), "MXQ_Downloader_7", existed));
    EXPECT_TRUE(existed);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The same object may try again after finding the lock taken.
    ASSERT_TRUE(mine.Create(dir.path(), "MXQ_Downloader_7", existed));
    EXPECT_FALSE(existed);
    close(fds[0]);
    close(fds[1]);
}

TEST(InstanceLockTest, APlantedLinkIsNeverFollowed) {
    fakes::TempDir dir;
    const std::string target = dir.path() + "/victim";
    // The target does not exist, so creating the lock file through this link would bring it into
    // being.
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/MXQ_Downloader_9.lock").c_str()), 0);
    platform::InstanceLock lock;
    bool existed = true;
    EXPECT_FALSE(lock.Create(dir.path(), "MXQ_Downloader_9", existed));
    EXPECT_FALSE(existed);
    EXPECT_FALSE(lock.Held());
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "the link's target was not created";
}
