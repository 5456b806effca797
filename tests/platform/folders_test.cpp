/*
 * Checks the path helpers, the tick counters and the shell-open hook on the running system, with a
 * temporary folder for what must succeed and /proc for what must fail.
 */
#include "platform/folders.h"
#include "platform/shell_open.h"
#include "platform/ticks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

TEST(Folders, ExecutableAndRoots)
{
    const std::string exe = ExecutablePath();
    EXPECT_NE(exe.find("platform_folders_test"), std::string::npos) << exe;
    EXPECT_EQ(ExecutableFolder() + "platform_folders_test", exe);
    EXPECT_EQ(MachineDataRoot(), "/var/lib/");
    EXPECT_EQ(UserDataRoot().back(), '/');
}

TEST(Folders, MakeAndProbe)
{
    vexa3::test::TempDir dir;
    const std::string deep = dir.path() + "a/b/c/";
    EXPECT_FALSE(FolderExists(deep));
    EXPECT_TRUE(MakeFolders(deep));
    EXPECT_TRUE(IsWritableFolder(deep));
    EXPECT_FALSE(IsWritableFolder(dir.path() + "none"));
    EXPECT_FALSE(IsWritableFolder("/proc/self/"));
    EXPECT_FALSE(MakeFolders("/proc/vexa3-test/x"));
}

TEST(Ticks, Monotonic)
{
    const auto a = TickCount64Ms();
    const auto b = TickCount64Ms();
    EXPECT_LE(a, b);
    // Unsigned 32-bit subtraction survives a wrap between the two readings: 5 minus 0xFFFFFFFB
    // gives 10, not a huge gap.
    EXPECT_LE(static_cast<std::uint32_t>(TickCountMs() - static_cast<std::uint32_t>(a)), 1000u);
}

TEST(ShellOpen, HandlerReplacesTheDesktop)
{
    QUrl seen;
    auto previous = SetShellOpenHandler([&](const QUrl &url) {
        seen = url;
        return false;
    });
    EXPECT_FALSE(ShellOpen(QUrl::fromLocalFile("/tmp/x.csv")));
    EXPECT_EQ(seen, QUrl::fromLocalFile("/tmp/x.csv"));
    // The lambda holds a reference to seen, so it must be unhooked before this test returns.
    SetShellOpenHandler(previous);
}

} // namespace
