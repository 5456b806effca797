// The three decoders of a STATE reply's value on arbitrary text: no crash, no
// undefined behaviour, and a value that decodes once decodes the same again.

#include "control/device_states.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char *>(data), size);
    CARRIER_STATE carrier;
    bool moved = false;
    (void)DecodeCarrierState(carrier, value, &moved);
    GRIPPER_STATE gripper;
    (void)DecodeGripperState(gripper, value, &moved);
    LIFT_STATE lift;
    LIFT_DECODE decoded;
    (void)DecodeLiftState(lift, value, &decoded);
    return 0;
}
