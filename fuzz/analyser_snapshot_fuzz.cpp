// The protocol analyser's reader of a history snapshot on arbitrary bytes: the [Log]
// lines it picks lie inside the bytes, and reading the same bytes as a file decodes
// without a crash, whatever the lines hold.

#include "fuzz_file.h"
#include "service/analyser/prot_decode.h"

#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (std::string_view line : TProtDecoder::LogLines(bytes))
        if (line.empty() || line.data() < bytes.data() || line.data() + line.size() > bytes.data() + bytes.size())
            std::abort();

    TProtDecoder decoder{PROT_FILTER{}};
    std::vector<PROT_ROW> rows;
    if (decoder.DecodeFile(FuzzFile(".his", data, size), 0, rows) != TProtDecoder::FileResult::Read)
        std::abort(); // a small regular file is always read
    const std::vector<std::string> files{"fuzz.his"};
    for (const PROT_ROW &row : rows)
        for (int c = 0; c < ProtColumnCount; ++c)
            (void)ProtCellText(row, c, files);
    return 0;
}
