// vexa3-termsim: the operator terminal on loopback for the demo and for hand testing. Prints
// every line both ways; each line typed on stdin is sent to the workstation ("!drop" closes the
// connection, "!quit" ends). Set the workstation's [Setup] TerminalIp to 127.0.0.1:<port>.
//
//   vexa3-termsim [--port N] [--ack now|never|MS] [--rule 'WHEN=>REPLY[@MS]']... [--quiet]
//
// A rule answers every line containing WHEN with REPLY ("{KEY}" takes that line's value of KEY),
// e.g. --rule 'FORMBAR=SHOW=>COD={CNP}@500' scans the expected code half a second after the
// barcode screen appears.

#include "termsim/terminal_sim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: vexa3-termsim [--port N] [--ack now|never|MS] [--rule 'WHEN=>REPLY[@MS]']... "
                 "[--quiet]\n");
}

} // namespace

int main(int argc, char **argv)
{
    termsim::TermSimOptions opt;
    opt.port = 6000;
    std::vector<termsim::Rule> rules;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--port" && (v = next())) {
            opt.port = static_cast<uint16_t>(std::atoi(v));
        } else if (a == "--ack" && (v = next())) {
            const std::string m = v;
            if (m == "now")
                opt.ack = termsim::AckMode::Immediate;
            else if (m == "never")
                opt.ack = termsim::AckMode::Never;
            else {
                opt.ack = termsim::AckMode::Delayed;
                opt.ackDelayMs = std::atoi(v);
            }
        } else if (a == "--rule" && (v = next())) {
            std::string r = v;
            const size_t arrow = r.find("=>");
            if (arrow == std::string::npos) {
                Usage();
                return 2;
            }
            termsim::Rule rule;
            rule.when = r.substr(0, arrow);
            rule.reply = r.substr(arrow + 2);
            rule.times = -1;
            const size_t at = rule.reply.rfind('@');
            if (at != std::string::npos) {
                rule.delayMs = std::atoi(rule.reply.c_str() + at + 1);
                rule.reply.resize(at);
            }
            rules.push_back(rule);
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            Usage();
            return 2;
        }
    }

    termsim::TerminalSim sim(opt);
    for (const auto &r : rules)
        sim.AddRule(r);
    if (!quiet)
        sim.SetLineListener([](const termsim::LineRecord &r) {
            std::printf("%10.1f #%d %s %s\n", r.ms, r.connection,
                        r.dir == termsim::LineRecord::FromWorkstation ? "<-" : "->", r.text.c_str());
            std::fflush(stdout);
        });
    if (!sim.Start()) {
        std::fprintf(stderr, "vexa3-termsim: %s\n", sim.LastError().c_str());
        return 1;
    }
    std::fprintf(stderr, "vexa3-termsim: listening on 127.0.0.1:%u\n", unsigned(sim.Port()));
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // The input is read by the block and split here: lines typed or pasted together are each
    // sent at once (a buffered stream would keep the later ones until more input came).
    std::string pending;
    bool stdinOpen = true, quit = false;
    while (!g_stop && !quit) {
        if (!stdinOpen) {
            ::usleep(100 * 1000);
            continue;
        }
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            stdinOpen = false;
            continue;
        }
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "!quit")
                quit = true;
            else if (line == "!drop")
                sim.DropConnection();
            else if (!line.empty() && !sim.SendLine(line))
                std::fprintf(stderr, "vexa3-termsim: no workstation connected\n");
        }
    }
    sim.Stop();
    return 0;
}
