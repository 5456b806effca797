// vexa3-ctlsim: the three warehouse controllers on loopback for the demo and for
// hand testing. Reads the system's settings file for addresses and geometry,
// prints every frame to stdout, and runs until interrupted.
//
//   vexa3-ctlsim [--ini Vexa.ini] [--transport udp|udp-shared|tcp|pty|quorin]
//                [--port N] [--speed F] [--quiet]

#include "ctlsim/controller_sim.h"
#include "ctlsim/sim_demo.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

// Set in the signal handler and polled by main's wait loop; volatile sig_atomic_t is a type a
// handler may write while the interrupted code reads it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: vexa3-ctlsim [--ini FILE] [--transport udp|udp-shared|tcp|pty|quorin] [--port N] "
                 "[--speed F] [--quiet]\n");
}

} // namespace

// Exits with 2 for a bad command line, 1 when the settings cannot be read or the simulator does
// not start, and 0 after an interrupted run.
int main(int argc, char **argv)
{
    ctlsim::SimOptions opt;
    std::string ini, transport;
    int port = -1;
    double speed = 1.0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument as the option's value and leaves i on it, so the loop's ++i
        // steps past both. At the end of the list it gives nullptr and the option's condition
        // fails: a trailing "--port" matches no later branch either and ends in Usage().
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--ini" && (v = next()))
            ini = v;
        else if (a == "--transport" && (v = next()))
            transport = v;
        else if (a == "--port" && (v = next()))
            port = std::atoi(v);
        else if (a == "--speed" && (v = next()))
            speed = std::atof(v);
        else if (a == "--quiet")
            quiet = true;
        else {
            Usage();
            return 2;
        }
    }
    std::map<ctlsim::PlaceKey, int> pallets;
    int gripperPallet = 0;
    ctlsim::DemoMachinery demo;
    if (!ini.empty()) {
        std::string err;
        if (!ctlsim::OptionsFromIni(ini, opt, &pallets, &gripperPallet, &err)) {
            std::fprintf(stderr, "vexa3-ctlsim: %s\n", err.c_str());
            return 1;
        }
        // A successful read may still leave text in err; it is printed and the run goes on.
        if (!err.empty())
            std::fprintf(stderr, "vexa3-ctlsim: %s", err.c_str());
        err.clear();
        if (!ctlsim::DemoFromIni(ini, opt.geometry, demo, &err)) {
            std::fprintf(stderr, "vexa3-ctlsim: %s\n", err.c_str());
            return 1;
        }
    }
    // Applied after the settings file, so the command line wins; without --transport the value
    // already in opt stays.
    if (transport == "udp")
        opt.transport = ctlsim::Transport::UdpPerController;
    else if (transport == "udp-shared")
        opt.transport = ctlsim::Transport::UdpShared;
    else if (transport == "tcp")
        opt.transport = ctlsim::Transport::Tcp;
    else if (transport == "pty")
        opt.transport = ctlsim::Transport::Pty;
    else if (transport == "quorin")
        opt.transport = ctlsim::Transport::FramedUdp;
    else if (!transport.empty()) {
        Usage();
        return 2;
    }
    // -1 means --port was not given; an explicit 0 is passed on.
    if (port >= 0)
        opt.port = uint16_t(port);
    // Text that atof cannot read gives 0, so it runs at 1.0, as do zero and negative factors.
    opt.speed = speed > 0 ? speed : 1.0;

    // Pallets, gripper load and demo state are put in before Start(), so the first request served
    // already meets the finished scene.
    ctlsim::ControllerSim sim(opt);
    for (const auto &[k, n] : pallets)
        sim.PutPallet(k, n);
    if (gripperPallet)
        sim.SetGripperPallet(gripperPallet);
    ctlsim::ApplyDemo(sim, demo);
    if (!quiet) {
        // Installed before Start() so that the first frame is printed too.
        sim.SetFrameListener([](const ctlsim::FrameRecord &f) {
            std::printf("%10.1f %s %s%s%s\n", f.simMs, f.dir == ctlsim::FrameRecord::Dir::In ? "<" : ">",
                        f.text.c_str(), f.note.empty() ? "" : "  ; ", f.note.c_str());
            // Output to a pipe or a file is block buffered; without the flush, frames would show
            // up late and in bursts.
            std::fflush(stdout);
        });
    }
    // Taken before the simulator serves: whoever has seen it answer may stop it at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (!sim.Start()) {
        std::fprintf(stderr, "vexa3-ctlsim: %s\n", sim.LastError().c_str());
        return 1;
    }
    if (opt.transport == ctlsim::Transport::Pty)
        std::printf("vexa3-ctlsim: serial link on %s\n", sim.PtyPath().c_str());
    else
        std::printf("vexa3-ctlsim: carrier %s, gripper %s, lift %s, port %u, %zu pallets\n",
                    opt.addresses[0].c_str(), opt.addresses[1].c_str(), opt.addresses[2].c_str(),
                    unsigned(sim.Port()), pallets.size());
    // A carrierFloor below 0 stands for a carrier on the lift. The temporary string behind c_str()
    // lives until the printf call is complete.
    if (demo.present)
        std::printf(
            "vexa3-ctlsim: carrier %s, gripper at stop %d, lift at floor %d, %zu carrier and %zu gripper "
            "stops in flash\n",
            demo.carrierFloor >= 0 ? ("on floor " + std::to_string(demo.carrierFloor) + " at stop " +
                                      std::to_string(demo.carrierStop))
                                         .c_str()
                                   : "on the lift",
            demo.gripperStop, demo.liftFloor, demo.carrierStops.size(), demo.gripperStops.size());
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Violations are only reported; the exit code stays 0 whatever was found.
    for (const auto &v : sim.Violations())
        std::printf("vexa3-ctlsim: UNSAFE at %.0f ms: %s (%s)\n", v.simMs, v.kind.c_str(), v.detail.c_str());
    sim.Stop();
    return 0;
}
