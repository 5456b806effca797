// A rangefinder calibration (".lt" file, section [Lt]) on arbitrary bytes: whatever
// two points it gives, converting positions and codes both ways stays defined.

#include "base/ini_file.h"
#include "control/lt_calib.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TFastIniFile ini("", true);
    ini.ParseBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    LT_CALIB cal;
    cal.Load(ini, "Lt");
    (void)cal.IsCalibrationValid();
    for (double cm : {-1e9, -1.0, 0.0, 36.0, 362.0, 1950.0, 1e9})
        (void)cal.PosToCode(cm);
    for (int code : {0, 1, 100, 3195, 9484, 65535, 1 << 30})
        (void)cal.CodeToPos(code);
    return 0;
}
