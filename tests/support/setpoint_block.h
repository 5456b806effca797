#pragma once

// The setpoint block that simulator tests load into a controller is the
// simulator's own (the demo seeds its flash with the same records).

#include "ctlsim/sim_demo.h"

namespace vexa3::test
{
using ctlsim::SetpointBlock;
} // namespace vexa3::test
