#pragma once

// Shows the hourglass while a long action runs; restores what was shown before when it
// goes out of scope. Nested guards work because each restores what it found.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool active_;
};
