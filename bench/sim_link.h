#pragma once

// The controller simulator on three loopback addresses, and the link settings that reach it.

#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"

#include <memory>
#include <string>
#include <vector>

// The simulator started, with conn set to reach it; null, with the reason in error, when it
// cannot start.
inline std::unique_ptr<ctlsim::ControllerSim> StartUdpSim(const std::vector<std::string> &addresses,
                                                          CONN_SETTINGS &conn, std::string &error)
{
    ctlsim::SimOptions o;
    o.transport = ctlsim::Transport::UdpPerController;
    o.addresses = {addresses.at(0), addresses.at(1), addresses.at(2)};
    o.port = 0;
    auto sim = std::make_unique<ctlsim::ControllerSim>(o);
    if (!sim->Start()) {
        error = sim->LastError();
        return nullptr;
    }
    conn.Type = CONN_SETTINGS::TypeUdp;
    conn.RemotePort = sim->Port();
    conn.IpAdrNosit = addresses.at(0);
    conn.IpAdrZahvat = addresses.at(1);
    conn.IpAdrLift = addresses.at(2);
    return sim;
}
