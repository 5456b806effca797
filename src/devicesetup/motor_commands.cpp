/*
 * Puts the text in place before posting the number, so the command finds it there; the carrier,
 * gripper and lift motor requests share MotorText, each overwriting the last.
 */
#include "devicesetup/motor_commands.h"

#include "control/car_thread.h"

bool PostCarrierMotorCommand(TCarThread &thread, const std::string &hexText) {
    thread.Args.MotorText = hexText;
    return thread.RunCommand(3);
}

bool PostGripperMotorCommand(TCarThread &thread, const std::string &hexText) {
    thread.Args.MotorText = hexText;
    return thread.RunCommand(15);
}

bool PostLiftActuatorsCommand(TCarThread &thread, const std::string &text) {
    thread.Args.ActuatorsText = text;
    return thread.RunCommand(42);
}

bool PostLiftMotorCommand(TCarThread &thread, const std::string &hexText) {
    thread.Args.MotorText = hexText;
    {
        // The inner block ends the hold on the records before RunCommand is called.
        auto hold = thread.RecordsLock();
        thread.DriveAnswer.clear();
    }
    return thread.RunCommand(34);
}

bool PostLiftActWrite(TCarThread &thread, const std::string &text) {
    thread.Args.WriteText = text;
    return thread.RunCommand(41);
}
