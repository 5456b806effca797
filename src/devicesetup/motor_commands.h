#pragma once
// The hand-drive and actuator requests the set-up windows and the manual control panel post to
// the control thread. Each stores its text in the thread's argument fields and posts the manual
// command; the result says whether the thread took the command (callers may ignore it: the
// command's own result text reports the outcome).

#include <string>

class TCarThread;

// Command 3: a drive telegram (hex text) for the carrier's motor.
bool PostCarrierMotorCommand(TCarThread &thread, const std::string &hexText);
// Command 15: a drive telegram (hex text) for the gripper's motor; no answer is awaited.
bool PostGripperMotorCommand(TCarThread &thread, const std::string &hexText);
// Command 42: "OUT", "IN" or "STOP" for the lift's actuators.
bool PostLiftActuatorsCommand(TCarThread &thread, const std::string &text);
// Command 34: a drive telegram (hex text) for the lift's inverter; the last answer is emptied
// first, so that the next one shown is the answer to this telegram.
bool PostLiftMotorCommand(TCarThread &thread, const std::string &hexText);
// Command 41: a WRITE text for the lift ("ACT1=OUT", ...).
bool PostLiftActWrite(TCarThread &thread, const std::string &text);
