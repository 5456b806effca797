#pragma once

// The readers that take a file name get the fuzzer's bytes through one file of the
// process's own, in memory (/dev/shm) where the machine has it: no disk, no flush. The
// file goes with the process.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

struct FUZZ_FILE_NAME {
    std::string Path;
    explicit FUZZ_FILE_NAME(const char *extension)
    {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
        Path = std::string(dir) + "vexa3-fuzz-" + std::to_string(getpid()) + extension;
    }
    ~FUZZ_FILE_NAME() { unlink(Path.c_str()); }
    FUZZ_FILE_NAME(const FUZZ_FILE_NAME &) = delete;
    FUZZ_FILE_NAME &operator=(const FUZZ_FILE_NAME &) = delete;
};

inline const std::string &FuzzFile(const char *extension, const std::uint8_t *data, std::size_t size)
{
    static const FUZZ_FILE_NAME name(extension);
    if (std::FILE *f = std::fopen(name.Path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return name.Path;
}
