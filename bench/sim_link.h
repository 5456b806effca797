#pragma once

// The controller simulator on three loopback addresses, and the link settings that reach it.

#include "base/serial_log.h"
#include "control/car_thread.h"
#include "control/commander.h"
#include "control/form_log.h"
#include "ctlsim/controller_sim.h"
#include "model/setup_params.h"
#include "platform/udp_socket.h"
#include "raw_udp_round_trip.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// conn set to reach a simulator on port at the carrier's, the gripper's and the lift's address.
inline void ReachUdpSim(CONN_SETTINGS &conn, int port, const std::string &carrier, const std::string &gripper,
                        const std::string &lift)
{
    conn.Type = CONN_SETTINGS::TypeUdp;
    conn.RemotePort = port;
    conn.IpAdrNosit = carrier;
    conn.IpAdrZahvat = gripper;
    conn.IpAdrLift = lift;
}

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
    ReachUdpSim(conn, sim->Port(), addresses.at(0), addresses.at(1), addresses.at(2));
    return sim;
}

// The simulator's reply to one request sent to the lift's address, as a plain client gets it;
// empty when none came within a second.
inline std::string SimReply(const CONN_SETTINGS &conn, const std::string &request)
{
    TUDP client;
    char reply[2048];
    if (!client.Open(conn.IpAdrLift, 0, conn.IpAdrLift, static_cast<unsigned short>(conn.RemotePort)) ||
        !client.Send(request.data(), request.size()) || !client.Wait(true, false, false, 1000))
        return {};
    const long n = client.ReceiveDatagram(reply, sizeof reply);
    return n > 0 && static_cast<size_t>(n) <= sizeof reply ? std::string(reply, static_cast<size_t>(n))
                                                           : std::string();
}

// The reply a simulator of its own gives to request: what a floor that moves the same bytes
// answers with. Empty when it cannot start or does not answer.
inline std::string SimReplyTo(const std::vector<std::string> &addresses, const std::string &request)
{
    CONN_SETTINGS conn;
    std::string error;
    const auto sim = StartUdpSim(addresses, conn, error);
    return sim ? SimReply(conn, request) : std::string();
}

// The raw echo floor of a link benchmark: request answered with the reply a simulator of its
// own (on simAddresses) gives to it, the echo on echoAddress, its peer off the caller's CPU.
inline void RawUdpSimReplyRoundTrip(benchmark::State &state, const char *echoAddress,
                                    const std::vector<std::string> &simAddresses, const std::string &request)
{
    const std::string reply = SimReplyTo(simAddresses, request);
    if (reply.empty()) {
        state.SkipWithError("no reply from the simulator");
        return;
    }
    RawUdpRoundTrip(state, echoAddress, request, reply, PEER_PLACEMENT::PeersElsewhere);
}

// One transaction of the link as the benchmarks drive it: drop what waits, send, wait, read.
inline bool LinkTrip(COMMANDER &link, const std::string &request)
{
    char reply[1024];
    link.ClearAnswers();
    link.Send(request, true);
    return link.WaitForAnswer(1000) && link.ReadAnswer(reply, sizeof reply) > 0;
}

// The program's path: the control thread's transaction routine with the exchange log on
// (deferred, as while the control thread runs) and the log window's sink, over the link to
// a simulator of its own.
struct ProgramPath {
    CONN_SETTINGS conn;
    std::string error;
    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::string folder = "/tmp/vexa3-link-bench-XXXXXX";
    std::unique_ptr<SERIAL_LOG> log;
    std::unique_ptr<COMMANDER> link;
    TInlineThreadSync sync;
    std::unique_ptr<TCarThread> thread;

    // The simulator's thread starts where placement puts the peers.
    ProgramPath(const std::vector<std::string> &addresses, PEER_PLACEMENT &placement)
    {
        placement.Peers();
        sim = StartUdpSim(addresses, conn, error);
        placement.Caller();
        if (!sim)
            return;
        if (!::mkdtemp(folder.data())) {
            error = "no temporary folder";
            return;
        }
        log = std::make_unique<SERIAL_LOG>(folder + "/wh.log");
        log->SetActive(true);
        log->SetDeferred(true);
        link = std::make_unique<COMMANDER>([this] { return conn; });
        link->SetExchangeLog(log.get());
        link->SetTrafficSink(&FormLogSink());
        TCarThread::Context context;
        context.link = link.get();
        context.log = [this] { return log.get(); };
        context.settings = [] { return static_cast<TFastIniFile *>(nullptr); };
        context.sync = &sync;
        thread = std::make_unique<TCarThread>(context);
        link->Open();
        if (link->State() != LinkConnected)
            error = "link not connected";
    }
    ~ProgramPath()
    {
        thread.reset();
        link.reset();
        log.reset();
        ::unlink((folder + "/wh.log").c_str());
        ::rmdir(folder.c_str());
    }
    bool Ok() const { return error.empty(); }
    bool Trip() { return thread->Exchange(3, "STATE", "X", 1, false); }
};
