// A settings export (".cfg") on arbitrary bytes: it imports whole or not at all, and
// never brings in this workstation's own hardware switch.

#include "fuzz_file.h"
#include "model/setup_params.h"
#include "service/settings/config_exchange.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    SETUP_PARAMS workstation;
    workstation.KeyFile = "/nonexistent/Vexa.key"; // never makes a key
    workstation.EnableHardware = false;
    SETUP_PARAMS out;
    out.KeyFile = workstation.KeyFile;
    std::string error;
    if (!ImportSettingsFile(FuzzFile(".cfg", data, size), workstation, out, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (out.EnableHardware)
        std::abort();
    return 0;
}
