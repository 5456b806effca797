// libFuzzer target: a `.his` snapshot (and the same bytes as a `.wh` state)
// must load or be refused, never crash, hang or allocate without bound; the protocol
// analyser decodes its exchange log, and every line of the bytes themselves.

#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "service/analyser/prot_decode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SETUP_PARAMS setup;
    static WAREHOUSE model = [] {
        WAREHOUSE m(&setup);
        m.Build(4, 3, 2);
        return m;
    }();

    TFastIniFile file("/nonexistent/fuzz.his", true);
    file.ParseBytes(std::string_view(reinterpret_cast<const char *>(data), size));

    WAREHOUSE_HISTORY snapshot;
    std::vector<std::string> lines;
    if (snapshot.Load(file, &lines)) {
        if (snapshot.Count != snapshot.SizeX * snapshot.SizeY * snapshot.SizeZ)
            __builtin_trap();
        (void)snapshot.Equals(model);
        (void)snapshot.GetCargo(snapshot.SizeX - 1, snapshot.SizeY - 1, snapshot.SizeZ - 1);
    }
    (void)model.LoadCargo(file);
    (void)history::SplitLog(std::string_view(reinterpret_cast<const char *>(data), size));
    {
        TProtDecoder decoder{PROT_FILTER{}};
        std::vector<PROT_ROW> rows;
        for (const std::string &line : lines)
            decoder.DecodeLine(line, 0, rows);
        for (const std::string &line : history::SplitLog(std::string_view(reinterpret_cast<const char *>(data), size)))
            decoder.DecodeLine(line, 0, rows);
        const std::vector<std::string> files;
        for (const PROT_ROW &row : rows)
            for (int c = 0; c < ProtColumnCount; ++c)
                (void)ProtCellText(row, c, files);
    }
    file.SetModified(false); // never write anything
    return 0;
}
