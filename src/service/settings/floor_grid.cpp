/*
 * Reads and writes the rack's stop numbers and computes where the cells of the floor grid are
 * drawn. SetSpecialStop is the common way to change a special stop, used by SetStandardStops too,
 * because some stops are held in several places of the model.
 */
#include "service/settings/floor_grid.h"

#include "model/warehouse.h"

int GetSpecialStop(const WAREHOUSE &m, SpecialStop which)
{
    switch (which) {
    case SpecialStop::LiftX:
        return m.LiftStopX;
    case SpecialStop::Loading1X:
        return m.LoadingStopX;
    case SpecialStop::Loading1Y:
        return m.LoadingStopY;
    case SpecialStop::RaspakY:
        return m.RaspakStopY;
    case SpecialStop::Loading2X:
        return m.Loading2StopX;
    case SpecialStop::Loading2Y:
        return m.Loading2StopY;
    }
    return 0;
}

void SetSpecialStop(WAREHOUSE &m, SpecialStop which, int v)
{
    auto hold = m.Lock();
    switch (which) {
    case SpecialStop::LiftX:
        m.LiftStopX = v;
        break;
    // The unpacker's place shares this X stop, so all three copies change together; its Y stop is
    // set on its own under RaspakY.
    case SpecialStop::Loading1X:
        m.LoadingStopX = v;
        m.Loading1.StopX = v;
        m.UnpackerPlace.StopX = v;
        break;
    case SpecialStop::Loading1Y:
        m.LoadingStopY = v;
        m.Loading1.StopY = v;
        break;
    case SpecialStop::RaspakY:
        m.RaspakStopY = v;
        m.UnpackerPlace.StopY = v;
        break;
    case SpecialStop::Loading2X:
        m.Loading2StopX = v;
        m.Loading2.StopX = v;
        break;
    case SpecialStop::Loading2Y:
        m.Loading2StopY = v;
        m.Loading2.StopY = v;
        break;
    }
}

void SetStandardStops(WAREHOUSE &m)
{
    auto hold = m.Lock();
    SetSpecialStop(m, SpecialStop::Loading1X, 90);
    SetSpecialStop(m, SpecialStop::Loading1Y, 90);
    SetSpecialStop(m, SpecialStop::Loading2X, 92);
    SetSpecialStop(m, SpecialStop::Loading2Y, 92);
    SetSpecialStop(m, SpecialStop::RaspakY, 91);
    SetSpecialStop(m, SpecialStop::LiftX, 0);
    for (int z = 0; z < m.Size.z; ++z) {
        // Stops count from 1 while rows count from 0, so row 0 gets stop 1 on every floor.
        for (int x = 0; x < m.Size.x; ++x)
            m.SetRowStopX(x, z, x + 1);
        for (int y = 0; y < m.Size.y; ++y)
            m.SetStopY(y, z, y + 1);
    }
}

void EnableFloorPlaces(WAREHOUSE &m, int z)
{
    auto hold = m.Lock();
    m.ForEachPlace([z](PALETA &p) {
        if (p.Pos.z == z)
            p.Kind = PALETA::KindNormal;
    });
    // Runs after the loop, once every place of the floor has its new kind.
    m.NormalizeKinds();
}

int FloorGridTop(bool leftVersion, int shapeXHeight)
{
    return leftVersion ? 50 : shapeXHeight + 54;
}

int FloorCellLeft(int x)
{
    return 128 + 52 * x;
}

int FloorCellTop(bool leftVersion, int shapeXHeight, int sizeY, int y)
{
    const int t = FloorGridTop(leftVersion, shapeXHeight);
    // The left version draws the places from the bottom up: with `sizeY` 4, place 0 lies at 50 +
    // 144 - 36 = 158 and place 3 at 50.
    return leftVersion ? t + 36 * (sizeY - y) - 36 : t + 36 * y;
}
