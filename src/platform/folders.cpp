/*
 * Finds the folders a Linux program works with, and tests or creates them. The user's data root
 * comes from the environment, then the password database, then /tmp. Creating folders and probing
 * for write access both rest on the same stat-based check.
 */
#include "platform/folders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

} // namespace

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating zero, so the length it returned bounds the string.
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string ExecutableFolder()
{
    const std::string exe = ExecutablePath();
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return exe.substr(0, slash + 1);
}

std::string MachineDataRoot()
{
    return "/var/lib/";
}

std::string UserDataRoot()
{
    // A relative XDG_DATA_HOME is ignored and HOME decides instead.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return WithSlash(xdg);
    const char *home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    }
    if (h.empty())
        h = "/tmp";
    return WithSlash(h) + ".local/share/";
}

bool FolderExists(const std::string &path)
{
    struct stat st {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string &path)
{
    if (path.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash: "/a/b" gives "/a", then "/a/b" once
        // find returns npos.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || FolderExists(partial))
            continue;
        // EEXIST covers a folder that another process made since the check.
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return FolderExists(path);
}

bool IsWritableFolder(const std::string &path)
{
    if (!FolderExists(path))
        return false;
    static std::atomic<unsigned> counter{0};
    const std::string probe =
        WithSlash(path) + ".probe" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // O_EXCL makes the probe fail rather than open a file that already has this name.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}
