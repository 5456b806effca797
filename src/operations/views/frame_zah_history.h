#pragma once

// The gripper's indicator of the stored-state view.

#include "operations/views/cargo_indicator.h"

struct CARGO_INFO;

class TFrameZahHistory : public TCargoIndicator
{
    Q_OBJECT
public:
    explicit TFrameZahHistory(QWidget *owner = nullptr);
    // The weight is not shown.
    void SetCargo(int number, int weight);
    // The cargo on the gripper of a stored state; {0, 0} when none is shown.
    void SetCargo(const CARGO_INFO &cargo);
};
