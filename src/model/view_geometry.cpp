// Plan coordinates of places in centimetres and the pixel scale of the views.
// Every division truncates toward zero, as C++ integer division does.

#include "model/setup_params.h"
#include "model/warehouse.h"

int PALETA::GetViewX(const SETUP_PARAMS &s) const
{
    const int half = s.PaletaSize.x / 2;
    // With a pallet width of 100 and DistanceX 50, place x = 2 has its centre at 200 + 50 + 50 =
    // 300.
    if (Pos.x >= 0)
        return Pos.x * s.PaletaSize.x + s.DistanceX + half;
    if (Pos.IsLoading1() || Pos.IsUnpacker())
        return half + s.LoadingPosX;
    if (Pos.IsLoading2())
        return half + s.Loading2PosX;
    return -100;
}

int PALETA::GetViewY(const SETUP_PARAMS &s) const
{
    const int half = s.PaletaSize.y / 2;
    if (Pos.x >= 0) {
        // The left version mirrors the rows: with Size.y 10, y = 0 is drawn in band 9 and y = 9 in
        // band 0.
        if (s.LeftVersion)
            return (s.Size.y - Pos.y - 1) * s.PaletaSize.y + s.DistanceY + half;
        return Pos.y * s.PaletaSize.y + s.DistY1 + 41 + half;
    }
    if (Pos.IsLoading1())
        return s.GetLoadingViewY() + half;
    if (Pos.IsLoading2())
        return s.GetLoading2ViewY() + half;
    if (Pos.IsUnpacker())
        return s.GetUnpackerViewY() + half;
    return -100;
}

int PALETA::GetViewLeft(const SETUP_PARAMS &s) const
{
    // The edges are those of the cargo, not of the place. An odd width loses a centimetre: 81
    // gives 40 to each side.
    return GetViewX(s) - s.CargoWidth / 2;
}

int PALETA::GetViewRight(const SETUP_PARAMS &s) const
{
    return GetViewX(s) + s.CargoWidth / 2;
}

int PALETA::GetViewTop(const SETUP_PARAMS &s) const
{
    return GetViewY(s) - s.CargoHeight / 2;
}

int PALETA::GetViewBottom(const SETUP_PARAMS &s) const
{
    return GetViewY(s) + s.CargoHeight / 2;
}

bool PALETA::HitTest(int px, int py, int z, const SETUP_PARAMS &s) const
{
    return Pos.z == z && GetViewLeft(s) < px && px < GetViewRight(s) && GetViewTop(s) < py &&
           py < GetViewBottom(s);
}

int SETUP_PARAMS::LayoutViewY(int dist) const
{
    if (!LeftVersion)
        return dist + 36;
    // Mirrored, so a larger dist gives a smaller y. The result is an edge, to which GetViewY adds
    // half a pallet; the mirror swaps the edges, hence one pallet depth is taken off.
    return Size.y * PaletaSize.y + DistanceY + DistY1 - PaletaSize.y - dist;
}

int SETUP_PARAMS::GetLoadingViewY() const
{
    return LayoutViewY(DistYLoading);
}

int SETUP_PARAMS::GetLoading2ViewY() const
{
    return LayoutViewY(DistYLoading2);
}

int SETUP_PARAMS::GetUnpackerViewY() const
{
    return LayoutViewY(DistYRaspakArea);
}

int SETUP_PARAMS::ScaleDown(int v) const
{
    switch (Scale) {
    case 1:
        // Multiplying first keeps precision: 5 gives 10 / 3 = 3, while 2 * (5 / 3) would give 2.
        return 2 * v / 3;
    case 2:
        return v / 2;
    case 3:
        return v / 3;
    case 4:
        return v / 4;
    default:
        return v;
    }
}

int SETUP_PARAMS::ScaleUp(int v) const
{
    switch (Scale) {
    case 1:
        // Not an exact inverse of ScaleDown: 100 goes down to 66 and comes back as 99.
        return 3 * v / 2;
    case 2:
        return 2 * v;
    case 3:
        return 3 * v;
    case 4:
        return 4 * v;
    default:
        return v;
    }
}

int ScaleDown(int v)
{
    return SetupParams.ScaleDown(v);
}

int ScaleUp(int v)
{
    return SetupParams.ScaleUp(v);
}
