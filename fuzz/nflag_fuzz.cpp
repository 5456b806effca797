// A carrier ".nflag" export on arbitrary bytes: it imports or is refused with a reason;
// every flag imported builds its setpoint or is refused, never with a wrong code.

#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "devicesetup/carrier/nflag_exchange.h"
#include "devicesetup/carrier/nositel_writing.h"
#include "fuzz_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CARRIER_FLAG_SET set;
    std::string why;
    if (!ReadNFlagFile(FuzzFile(".nflag", data, size), set, why)) {
        if (why.empty())
            std::abort(); // a refusal always names its reason
        return 0;
    }
    const LT_CALIB cal;
    for (const CARRIER_FLAG &f : set.Flags) {
        SETPOINT_RECORD r;
        int pos = 0;
        if (BuildFlagSetpoint(f, set, cal, r, pos) && !IsSetpointValid(r))
            std::abort(); // a built record is one the controller accepts
    }
    return 0;
}
