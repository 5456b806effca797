#pragma once

// Helpers for the simulator's own tests: a client that talks to the simulator
// the way the system does (a connected UDP socket per controller address), and
// small builders of setpoint records.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctlsim/controller_sim.h"

namespace simtest {

using ctlsim::Device;

// Options for a test: free port, manual clock unless asked otherwise.
ctlsim::SimOptions TestOptions(bool manualClock = true);

class UdpClient {
public:
    UdpClient(const std::string& address, uint16_t port);
    ~UdpClient();
    bool Send(const std::string& bytes);
    // Next datagram within timeoutMs, without its line end; empty on time-out.
    std::string Receive(int timeoutMs = 1000);
    int LastErrno() const { return lastErrno_; }

private:
    int fd_ = -1;
    int lastErrno_ = 0;
};

// Sends check-summed requests and reads the matching reply.
class Client {
public:
    explicit Client(const ctlsim::ControllerSim& sim);
    // The whole reply line; empty when none came within timeoutMs.
    std::string Ask(Device d, const std::string& command, const std::string& params, int timeoutMs = 1000);
    // The reply's value after "KEY=", checked for device word, key and sum; "<none>" on failure.
    std::string Value(Device d, const std::string& command, const std::string& params, const std::string& key = {});
    UdpClient& Socket(Device d) { return *sockets_[ctlsim::Index(d)]; }

private:
    std::vector<std::unique_ptr<UdpClient>> sockets_;
};

// A 36-byte setpoint block: three codes (little-endian) and three process
// telegrams of the given speeds for drive address `drive`.
std::vector<uint8_t> Block(int stopCode, int tempCode, int slowCode, double startPct, double tempPct, double slowPct,
                           int drive);
// The carrier's record for a flag whose rangefinder reading is `atCm`.
std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration& cal, int stop, double atCm);
// The gripper's record reaching out to `outCm` and back home to `homeCm`.
std::vector<uint8_t> GripperRecord(const ctlsim::Calibration& cal, int stop, bool take, double outCm, double homeCm);
std::string Hex(const std::vector<uint8_t>& b);

// Runs time on in steps until pred holds or maxMs simulated milliseconds passed.
bool RunUntil(ctlsim::ControllerSim& sim, const std::function<bool()>& pred, double maxMs, double stepMs = 10);

} // namespace simtest
