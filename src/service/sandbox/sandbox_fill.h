#pragma once
// The sandbox's full fill of its private warehouse, one step at a time so that the window's
// timer can run it and stop it at any step: rows in the order 0, S-1, 1, S-2, ... on each floor
// from the lowest, each row from its deepest place to the front. With the operative zone at most
// OperativePerFloor operative and OtherPerFloor other pallets go to a floor, one place a step;
// without it every place gets the next free number until none is left, one row a step.

class WAREHOUSE;

class SANDBOX_FILL
{
public:
    static constexpr int OperativePerFloor = 18;
    static constexpr int OtherPerFloor = 93;

    // rows, places and floors: the sizes to walk (places the copy lacks end their row).
    SANDBOX_FILL(WAREHOUSE &copy, int rows, int places, int floors, bool useOperative);

    // One step; false once the fill has ended (then it does nothing more).
    bool Step();
    bool Done() const { return z_ >= floors_; }
    // The row visited at step i of a floor of S rows.
    static int RowAt(int i, int rows) { return i % 2 == 0 ? i / 2 : rows - 1 - i / 2; }

private:
    void NextRow();
    bool PlaceStep();
    void RowStep();

    WAREHOUSE &copy_;
    int rows_, places_, floors_;
    bool useOperative_;
    int z_ = 0, i_ = 0, y_ = 0;
    int operative_ = 0, other_ = 0;
};
