/*
 * Builds settings and racks for the model tests. DrawWarehouse takes the size from the first
 * picture, then walks floors, rows and places and turns each character into the state of one
 * place. A shape mismatch or an unknown mark is a fatal failure that ends the drawing there,
 * though the calling test runs on.
 */
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace vexa3::test {

SETUP_PARAMS DefaultSetup()
{
    SETUP_PARAMS s;
    s.SetDefaults();
    return s;
}

void DrawWarehouse(WAREHOUSE &wh, const std::vector<FloorPicture> &floors)
{
    ASSERT_FALSE(floors.empty());
    ASSERT_FALSE(floors[0].empty());
    const int sx = static_cast<int>(floors[0].size());
    const int sy = static_cast<int>(floors[0][0].size());
    // The character index is y, so the single floor {"...P"} gives sizes 1, 4, 1 and puts the
    // pallet at (0, 3, 0).
    ASSERT_TRUE(wh.Build(sx, sy, static_cast<int>(floors.size())));
    // Shared by 'P' and 'X' and not reset per floor, so numbers stay distinct across the rack.
    int number = 100;
    for (int z = 0; z < static_cast<int>(floors.size()); ++z) {
        ASSERT_EQ(static_cast<int>(floors[z].size()), sx) << "floor " << z;
        for (int x = 0; x < sx; ++x) {
            ASSERT_EQ(static_cast<int>(floors[z][x].size()), sy) << "floor " << z << " row " << x;
            for (int y = 0; y < sy; ++y) {
                PALETA *p = wh.GetPlace(WHPOS(x, y, z));
                ASSERT_NE(p, nullptr);
                switch (floors[z][x][y]) {
                case '.':
                    break;
                case 'P':
                    p->SetCargo(number++, 500);
                    break;
                case '#':
                    p->Kind = PALETA::KindUnused;
                    break;
                case '!':
                    p->Problem = 1;
                    break;
                case 'X':
                    p->SetCargo(number++, 500);
                    p->Problem = 1;
                    break;
                case '1':
                    p->Kind = PALETA::KindSeldom;
                    break;
                case '3':
                    p->Kind = PALETA::KindFrequent;
                    break;
                case 'W':
                    p->Cargo.Weight = 300;
                    break;
                default:
                    FAIL() << "unknown place mark " << floors[z][x][y];
                }
            }
        }
    }
}

} // namespace vexa3::test
