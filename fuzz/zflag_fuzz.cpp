// A gripper ".zflag" export on arbitrary bytes: it imports or is refused with a reason;
// both profiles of every flag imported build their setpoints or are refused.

#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "devicesetup/gripper/zahvat_writing.h"
#include "devicesetup/gripper/zflag_exchange.h"
#include "fuzz_file.h"

#include <QApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reader goes through the window's flag frames, which need an application.
    static QApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "zflag_fuzz";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    std::vector<ZFLAG_RECORD> flags;
    std::string why;
    if (!ReadZFlagFile(FuzzFile(".zflag", data, size), flags, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    const LT_CALIB cal;
    for (const ZFLAG_RECORD &f : flags)
        for (bool get : {false, true}) {
            SETPOINT_RECORD r;
            int pos = 0;
            if (BuildZFlagSetpoint(f, get, cal, r, pos) && !IsSetpointValid(r))
                std::abort();
        }
    return 0;
}
