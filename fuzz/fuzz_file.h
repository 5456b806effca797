#pragma once

// The readers that take a file name get the fuzzer's bytes through one file of the
// process's own, in memory (/dev/shm) where the machine has it: no disk, no flush.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const std::string &FuzzFile(const char *extension, const std::uint8_t *data, std::size_t size)
{
    static const std::string path = [extension] {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
        return std::string(dir) + "vexa3-fuzz-" + std::to_string(getpid()) + extension;
    }();
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
