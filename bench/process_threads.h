#pragma once

// The threads of this process, by their kernel ids (a benchmark finds the thread it
// started as the one that was not there before).

#include <cstdlib>
#include <dirent.h>
#include <set>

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
