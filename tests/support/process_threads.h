#pragma once

// The threads of this process, by their kernel ids, and what the kernel counts of each: a test
// or benchmark finds the thread it started as the one that was not there before.

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>

inline std::set<int> ProcessThreadIds()
{
    std::set<int> ids;
    if (DIR *d = ::opendir("/proc/self/task")) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(std::atoi(e->d_name));
        ::closedir(d);
    }
    return ids;
}

// The threads here now that were not among before.
inline std::set<int> ThreadsSince(const std::set<int> &before)
{
    std::set<int> fresh;
    for (int id : ProcessThreadIds())
        if (!before.count(id))
            fresh.insert(id);
    return fresh;
}

// How often the kernel has put a thread to sleep (it waited for something), as it counts them;
// -1 when the thread is not found.
inline long long SleepsOf(int tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + line.find(':') + 1);
    return -1;
}

// How long a thread has waited in the run queue, ready but not running (ns, as the kernel
// counts it: the second figure of its schedstat); -1 when the thread is not found.
inline long long QueuedNsOf(int tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long running = 0, queued = -1;
    stat >> running >> queued;
    return stat ? queued : -1;
}
