// libFuzzer target: a `.his` snapshot (and the same bytes as a `.wh` state)
// must load or be refused, never crash, hang or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"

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
    file.SetModified(false); // never write anything
    return 0;
}
