#pragma once
// The set-up bar's button "Захватчик": registers the gripper set-up window's opener.
void RegisterGripperSetupWindow();
