#pragma once

// The operation steps against the controller simulator: a small warehouse (two rows of three
// places on three floors, loading zone 1 on floor 0), the setpoint records the steps ask for
// stored in the simulator's flash, and a control thread on a scaled time table. Steps run in
// the test's thread through the thread's own routines, or through the running thread.

#include "control/operation_steps.h"
#include "control/thread_test_support.h"
#include "ctlsim/controller_sim.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ctlsim
{
inline void PrintTo(const PlaceKey &k, std::ostream *os)
{
    *os << "{floor " << k.floor << ", X" << k.stopX << ", Y" << k.stopY << "}";
}
} // namespace ctlsim

namespace stepstest
{

constexpr int LiftStop = 20;     // carrier stop on the lift
constexpr int WayStop = 3;       // carrier stop out of the lift's way
constexpr int LoadingStopX = 4;  // carrier stop of loading zone 1
constexpr int LoadingStopY = 91; // gripper stop of loading zone 1
constexpr double SimSpeed = 100; // simulated ms per real ms

// The thread's time table scaled like the simulator, with room for a loaded machine's replies.
CONTROL_TIMING StepTiming(double factor = SimSpeed);
ctlsim::SimOptions StepSimOptions(const std::string &base, double speed = SimSpeed);

std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration &cal, int stop, double atCm);
std::vector<uint8_t> GripperRecord(const ctlsim::Calibration &cal, int stop, bool take, double outCm);

// Where a model place stands for the simulator.
ctlsim::PlaceKey KeyOf(const PALETA &place);

class StepsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The thread's time table and the simulator's options.
    virtual CONTROL_TIMING RigTiming() const { return StepTiming(); }
    virtual ctlsim::SimOptions RigSimOptions() const { return StepSimOptions("127.0.23."); }

    // Runs the step's routine in this thread as the control thread would; returns LastError.
    int Run(int code, const WHPOS &pos = WHPOS());
    // Runs the step through the started thread; returns LastError of its result.
    int Post(int code, const WHPOS &pos = WHPOS());

    // Puts a pallet into both the model and the simulator.
    void Place(const WHPOS &pos, int number);
    void OnGripper(int number);
    // Model and simulator agree on every pallet, the gripper's included.
    void ExpectTruth(const std::string &where = {});
    void ExpectSafe();
    int Requests(ctlsim::Device d, const std::string &command = {}) { return sim->CountRequests(d, command); }
    // The operator's stop request, raised inside the simulator at the state change `when`;
    // simulated time then stands still until a request `holdUntil` reaches `device` (empty:
    // time runs on). Returns the trigger's id.
    int StopWhen(std::function<bool(const ctlsim::SimView &)> when, ctlsim::Device device,
                 const std::string &holdUntil = "STOP");
    // A fault the simulator applies to itself at the state change `when`.
    int FaultWhen(std::function<bool(const ctlsim::SimView &)> when,
                  std::function<void(ctlsim::ControllerSim &)> fault);

    TCarThread &T() { return *rig->thread; }
    WAREHOUSE &M() { return rig->model; }
    SETUP_PARAMS &S() { return rig->setup; }

    std::unique_ptr<ctlsim::ControllerSim> sim;
    std::shared_ptr<std::atomic<bool>> badSums; // the simulator ignored a request's check sum
    // threadtest::WaitUntil that gives up (and fails the test) once a request had a bad sum.
    bool WaitAnswered(const std::function<bool()> &done, int ms);
    std::unique_ptr<threadtest::Rig> rig;
    std::shared_ptr<TOperationSteps> steps;
};

} // namespace stepstest
