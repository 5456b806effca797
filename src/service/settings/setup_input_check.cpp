#include "service/settings/setup_input_check.h"

#include "model/setup_params.h"
#include "operations/warehouse_setup_apply.h"

namespace
{
// Largest place size in centimetres a real rack can have (100 m); the smallest is
// the one a settings file falls back from.
constexpr int MinPlaceSizeCm = 10;
constexpr int MaxPlaceSizeCm = 10000;
} // namespace

std::string CheckSetupInput(const SETUP_PARAMS &s)
{
    struct Field {
        const char *name;
        int value, lo, hi;
    };
    const CONN_SETTINGS conn = s.GetConn();
    std::vector<Field> fields = {
        {"Количество этажей", s.Size.z, 1, MaxSizeZ},
        {"Количество рядов на этаже", s.Size.x, 1, MaxSizeX},
        {"Количество палет в ряду", s.Size.y, 1, MaxSizeY},
        {"Ширина одного ряда", s.PaletaSize.x, MinPlaceSizeCm, MaxPlaceSizeCm},
        {"Ширина палетоместа", s.PaletaSize.y, MinPlaceSizeCm, MaxPlaceSizeCm},
        {"Высота одного этажа", s.PaletaSize.z, MinPlaceSizeCm, MaxPlaceSizeCm},
        {"Масштаб отображения склада", s.Scale, 0, 4},
    };
    // The serial link has no network port.
    if (conn.Type != CONN_SETTINGS::TypeSerial)
        fields.push_back({"Порт", conn.RemotePort, 1, 65535});
    for (const Field &f : fields)
        if (f.value < f.lo || f.value > f.hi)
            return std::string(f.name) + ": " + std::to_string(f.value) + "\nдопустимо от " +
                   std::to_string(f.lo) + " до " + std::to_string(f.hi) + "...";
    // The number of places as a whole.
    return CheckWarehouseSizes(s);
}
