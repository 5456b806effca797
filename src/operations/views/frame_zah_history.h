#pragma once

// The gripper's indicator of the stored-state view.

#include "operations/views/cargo_indicator.h"

class TFrameZahHistory : public TCargoIndicator
{
    Q_OBJECT
public:
    explicit TFrameZahHistory(QWidget *owner = nullptr);
    // The weight is not shown.
    void SetCargo(int number, int weight);
};
