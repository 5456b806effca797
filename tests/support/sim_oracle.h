#pragma once

// Any sequence the simulator's oracle flagged fails the test that moved the device; the shared
// rigs check it when they end.

#include "ctlsim/controller_sim.h"

#include <gtest/gtest.h>
#include <string>

namespace vexa3::test
{

inline void ExpectNoOracleFlags(const ctlsim::ControllerSim &sim, const std::string &where = {})
{
    for (const ctlsim::Violation &v : sim.Violations())
        ADD_FAILURE() << where << (where.empty() ? "" : ": ") << "unsafe: " << v.kind << " " << v.detail;
}

} // namespace vexa3::test
