#pragma once
// A data folder whose disk fills up: a small tmpfs of the test program's own, mounted in a
// mount namespace of its process alone. A test program that uses it makes it at static
// initialisation (`const bool kDiskMade = !vexa3::test::Disk().root.empty();` in its file),
// before any thread exists; every temporary folder of the program then lives on it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace vexa3::test
{

// The system's own words for a full disk, in the language the test runs in.
inline std::string NoSpace()
{
    return std::strerror(ENOSPC);
}

// A 4 MB tmpfs that every temporary folder of the test lives on (TMPDIR). It is
// made at static initialisation, before any thread exists, so that every thread
// of the process shares the namespace it is mounted in. Root may unshare the
// mount namespace alone; anyone else needs a user namespace first, which the
// kernel grants only to a process with one thread.
struct SmallDisk {
    std::string root; // ends with "/"; empty when none could be had
    std::string why;

    SmallDisk()
    {
        char folder[] = "/tmp/vexa3-full-disk-XXXXXX";
        if (!::mkdtemp(folder)) {
            why = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        mountPoint_ = folder;
        if (::unshare(CLONE_NEWNS) != 0 && !EnterUserNamespace()) {
            why = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("vexa3-full-disk", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") != 0) {
            why = std::string("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        root = std::string(folder) + "/";
        ::setenv("TMPDIR", folder, 1);
    }
    ~SmallDisk()
    {
        if (!root.empty())
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (!mountPoint_.empty())
            ::rmdir(mountPoint_.c_str());
    }

    // Fills the disk up to its last byte.
    bool Fill() const
    {
        const std::string path = root + "filler";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string chunk(64 * 1024, 'f');
        for (std::size_t size = chunk.size(); size > 0; size /= 2)
            while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    void Free() const { ::unlink((root + "filler").c_str()); }

private:
    static bool EnterUserNamespace()
    {
        const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        auto put = [](const char *file, const std::string &text) {
            std::ofstream f(file);
            f << text;
            return static_cast<bool>(f.flush());
        };
        return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + uid + " 1") &&
               put("/proc/self/gid_map", "0 " + gid + " 1");
    }
    std::string mountPoint_;
};

inline SmallDisk &Disk()
{
    static SmallDisk disk;
    return disk;
}
} // namespace vexa3::test
