// The whole load of a settings file on arbitrary bytes: the settings record, the
// warehouse state of its size, the rangefinder calibrations and the setpoint records
// of the stops. No crash, no undefined behaviour, and a loaded state saves. Everything
// stays in memory: neither file is ever written.

#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_state.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    TFastIniFile ini("", true);
    ini.ParseBytes(input);

    SETUP_PARAMS setup;
    setup.KeyFile = "/nonexistent/Vexa.key"; // never makes a key
    setup.Load(ini);
    // The stop lists of a rack are set place by place over the whole rack, so a rack of
    // the largest size takes a tenth of a second; a few thousand places run the same code.
    if (setup.Size.x * setup.Size.y * setup.Size.z > 4096) {
        ini.SetModified(false);
        return 0;
    }
    WAREHOUSE wh(&setup);
    if (!wh.Build(setup.Size.x, setup.Size.y, setup.Size.z))
        return 0;
    CARGO_LOAD_REPORT report;
    wh.LoadState(ini, &report);
    (void)report.Text();

    LT_CALIB ltx, lty;
    ltx.Load(ini, "LtX");
    lty.Load(ini, "LtY");
    for (int stop = 0; stop < 4; ++stop) {
        SETPOINT_RECORD record;
        int flag = 0;
        (void)LoadCarrierSetpointFromIni(ini, record, flag, stop, ltx);
        (void)LoadGripperSetpointFromIni(ini, record, flag, stop, stop % 2 == 0, lty);
    }

    TFastIniFile out("", true);
    out.ParseBytes("[Setup]\r\n");
    if (!wh.SaveState(out))
        std::abort();
    ini.SetModified(false);
    out.SetModified(false);
    return 0;
}
