/*
 * Works out how long a WAV file plays by walking its RIFF chunks and dividing the data size by the
 * byte rate.
 */
#include "platform/sound_player.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{

uint32_t Le32(const unsigned char *p)
{
    // The top byte is made unsigned before the shift; 128 or more shifted by 24 would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

int WavDurationMs(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char *>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return -1;
    uint32_t byteRate = 0;
    // Walk the chunks: "fmt " gives the byte rate, "data" the length of the sound.
    for (int guard = 0; guard < 64; ++guard) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char *>(chunk), 8))
            return -1;
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char *>(fmt), 16))
                return -1;
            byteRate = Le32(fmt + 8);
            // Chunks are padded to an even length: an 18-byte "fmt " chunk leaves 2 bytes to skip,
            // a 17-byte one leaves 1 plus 1 of padding.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (byteRate == 0)
                return -1;
            // The product needs 64 bits. For example, 176400 bytes at 88200 bytes a second give
            // 2000 ms.
            return static_cast<int>(uint64_t(size) * 1000 / byteRate);
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return -1;
}
