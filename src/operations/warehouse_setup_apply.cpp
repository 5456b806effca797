#include "operations/warehouse_setup_apply.h"

#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "model/place_text.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace
{
const char *const BusyRefusal = "Дождитесь завершения\nгрузовой операции...";
const char *const CargoRewriteError = "Не удалось обновить данные в таблице грузов wms.cargo в базе данных...";

// Largest place size in centimetres that a real rack can have (100 m).
constexpr int MaxPlaceSizeCm = 10000;

std::string RangeText(const char *field, int value, int lo, int hi)
{
    return std::string(field) + ": " + std::to_string(value) + "\nдопустимо от " + std::to_string(lo) +
           " до " + std::to_string(hi) + "...";
}

struct PLACE_COPY {
    WHPOS pos;
    int number, weight, problem, kind, stopX, stopY;
};

std::string LostPalletText(const WAREHOUSE &model, const WHPOS &size)
{
    std::string text;
    model.ForEachPlace([&](const PALETA &p) {
        if (text.empty() && p.HasCargo() && (p.Pos.x >= size.x || p.Pos.y >= size.y || p.Pos.z >= size.z))
            text = "На месте " + PlaceText(p.Pos) + " находится груз " + std::to_string(p.Cargo.Number) +
                   ",\nа в складе нового размера этого места нет...";
    });
    return text;
}

bool SameSize(const WHPOS &a, const WHPOS &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// A row of wms.cargo in the copy's text format.
void AddCargoRow(std::string &rows, int index, const PALETA &p, std::string_view time)
{
    char text[80];
    char *at = text;
    char *const end = text + sizeof text;
    const long long values[] = {index, p.Pos.x, p.Pos.y, p.Pos.z, p.Cargo.Number, p.Cargo.Weight};
    for (const long long v : values) {
        at = std::to_chars(at, end, v).ptr;
        *at++ = '\t';
    }
    rows.append(text, at);
    rows.append(time);
    rows += '\n';
}
} // namespace

DB_SETTINGS WithWorkstationPassword(const DB_SETTINGS &workstation, const DB_SETTINGS &server)
{
    DB_SETTINGS db = workstation;
    db.Host = server.Host;
    db.Port = server.Port;
    db.UserName = server.UserName;
    db.DatabaseName = server.DatabaseName;
    db.ConnectionTimeout = server.ConnectionTimeout;
    db.CommandTimeout = server.CommandTimeout;
    db.SslMode = server.SslMode;
    return db;
}

void SetOrderCounter(IWarehouseSetupWindow &w, int number)
{
    w.SetOrderCounterText(std::to_string(number));
}

void SetOrderTemplate(IWarehouseSetupWindow &w, const std::string &text)
{
    w.SetOrderTemplateText(text);
}

int GetOrderCounter(const IWarehouseSetupWindow &w)
{
    return AnsiToInt(w.OrderCounterText());
}

std::string GetOrderTemplate(const IWarehouseSetupWindow &w)
{
    return w.OrderTemplateText();
}

std::string CheckWarehouseSizes(const SETUP_PARAMS &s)
{
    struct Field {
        const char *name;
        int value, lo, hi;
    };
    const Field fields[] = {
        {"Число рядов на этаже", s.Size.x, 1, MaxSizeX},
        {"Число мест в ряду", s.Size.y, 1, MaxSizeY},
        {"Число этажей", s.Size.z, 1, MaxSizeZ},
        {"Ширина ряда (см)", s.PaletaSize.x, 1, MaxPlaceSizeCm},
        {"Ширина места (см)", s.PaletaSize.y, 1, MaxPlaceSizeCm},
        {"Высота этажа (см)", s.PaletaSize.z, 1, MaxPlaceSizeCm},
    };
    for (const Field &f : fields)
        if (f.value < f.lo || f.value > f.hi)
            return RangeText(f.name, f.value, f.lo, f.hi);
    const long long places = static_cast<long long>(s.Size.x) * s.Size.y * s.Size.z;
    if (places > MaxPlaces)
        return "Число мест склада: " + std::to_string(places) + "\nдопустимо не более " +
               std::to_string(MaxPlaces) + "...";
    return {};
}

bool CopyCargoRows(TPgDatabase *db, const WAREHOUSE &model, QWidget *owner, const char *errorText)
{
    // The transaction's time, which Now() gives every row of it, in the session's own style.
    std::string time;
    if (!DbSelectString(db, "SELECT LOCALTIMESTAMP::text;", time, errorText, owner))
        return false;
    std::string rows;
    {
        auto hold = model.Lock();
        const int n = model.PlaceCount();
        rows.reserve((static_cast<std::size_t>(n) + 4) * (40 + time.size()));
        AddCargoRow(rows, -1, model.Loading1, time);
        AddCargoRow(rows, -2, model.UnpackerPlace, time);
        AddCargoRow(rows, -3, model.Gripper, time);
        AddCargoRow(rows, -4, model.Loading2, time);
        for (int i = 0; i < n; ++i)
            if (const PALETA *p = model.GetPlaceByIndex(i))
                AddCargoRow(rows, i, *p, time);
    }
    return DbCopyIn(db, "COPY wms.cargo (index,x,y,z,cargonumber,cargoweight,mtime) FROM STDIN;", rows, errorText,
                    owner);
}

bool RewriteCargoTable(TPgDatabase *db, const WAREHOUSE &model, QWidget *owner, const char *errorText)
{
    if (!errorText)
        errorText = CargoRewriteError;
    if (!db)
        db = DefaultDatabase();
    if (!DbIsConnected(db) || !DbTableExists(db, "wms.cargo"))
        return true;
    // The old rows describe the old layout; other workstations read the table, so the
    // swap is one step for them.
    if (!db->StartTransaction()) {
        DbError(owner, errorText, &db->LastFailure());
        return false;
    }
    const bool ok = DbExecute(db, "DELETE FROM wms.cargo;", errorText, owner) &&
                    CopyCargoRows(db, model, owner, errorText) && db->Commit();
    if (!ok) {
        db->Rollback();
        return false;
    }
    return true;
}

WarehouseSetupResult RunWarehouseSetup(IWarehouseSetupWindow &window, const WAREHOUSE_SETUP_TARGET &t)
{
    SETUP_PARAMS &setup = *t.Setup;
    WAREHOUSE &model = *t.Model;
    auto refuse = [&](const std::string &text) {
        if (t.ErrorBox)
            t.ErrorBox(text, "Внимание");
        return WarehouseSetupResult::Refused;
    };

    window.SetSettings(setup);
    const int counter = AnsiToInt(DbGetConfig(t.Db, "OrderCounter", "0"));
    const std::string format = DbGetConfig(t.Db, "OrderTemplate", "");
    SetOrderCounter(window, counter);
    SetOrderTemplate(window, format);
    if (!window.ShowModal())
        return WarehouseSetupResult::Cancelled;

    SETUP_PARAMS got(setup);
    window.GetSettings(got);
    // The window hands back the database block of the record it was last given (a
    // .cfg file's after an import): its server comes into force, with this
    // workstation's password, which never passes through the window.
    got.Db = WithWorkstationPassword(setup.Db, got.Db);
    got.MTime = setup.MTime;

    const bool resize = !SameSize(got.Size, setup.Size);
    // A record that came in damaged is not held against the user's other changes.
    if (const std::string bad = CheckWarehouseSizes(got);
        !bad.empty() && (resize || CheckWarehouseSizes(setup).empty()))
        return refuse(bad);
    // The model is the one the control thread works on: it is never rebuilt under
    // a running step.
    if (resize && t.Busy && t.Busy())
        return refuse(BusyRefusal);

    // A pallet on a place the new rack no longer has would vanish from the stock.
    if (resize)
        if (const std::string lost = LostPalletText(model, got.Size); !lost.empty())
            return refuse(lost);

    // a. The rack's size.
    if (resize) {
        auto holdModel = model.Lock();
        std::vector<PLACE_COPY> old;
        model.ForEachPlace([&](const PALETA &p) {
            old.push_back({p.Pos, p.Cargo.Number, p.Cargo.Weight, p.Problem, p.Kind, p.StopX, p.StopY});
        });
        setup.Size = got.Size;
        if (t.Settings) {
            auto hold = t.Settings->Lock();
            model.SaveState(*t.Settings);
            model.Build(got.Size.x, got.Size.y, got.Size.z);
            model.LoadState(*t.Settings);
        } else {
            model.Build(got.Size.x, got.Size.y, got.Size.z);
        }
        // The file's rows stop at the first row it lacks (a new row on the first floor
        // hides every floor above): each place that is still there keeps what it held.
        for (const PLACE_COPY &c : old)
            if (PALETA *p = model.GetPlace(c.pos)) {
                p->SetCargo(c.number, c.weight);
                p->Problem = c.problem;
                p->Kind = c.kind;
                p->StopX = c.stopX;
                p->StopY = c.stopY;
            }
    }
    // b. The link: used the next time it is opened.
    const CONN_SETTINGS conn = got.GetConn();
    if (!conn.Equals(setup.GetConn()))
        setup.SetConn(conn);
    // c. The scale.
    const bool rescale = got.Scale != setup.Scale || got.AutoScale != setup.AutoScale;
    // d. The whole record.
    setup = got;
    if (rescale)
        model.NeedRedraw = true;
    if (resize) {
        RewriteCargoTable(t.Db, model, t.Owner);
        model.NeedRedraw = true;
        if (t.AfterSizeChange)
            t.AfterSizeChange();
    }
    // e. The file as it stands; the record itself reaches it at shut-down.
    if (t.Settings) {
        auto hold = t.Settings->Lock();
        t.Settings->Save();
    }
    // f.
    if (t.ApplyFeatureVisibility)
        t.ApplyFeatureVisibility();
    // g. The order numbering, only what was changed.
    if (const int c = GetOrderCounter(window); c != counter)
        DbSetConfig(t.Db, t.Scratch, "OrderCounter", std::to_string(c));
    if (const std::string f = GetOrderTemplate(window); f != format)
        DbSetConfig(t.Db, t.Scratch, "OrderTemplate", f);
    return WarehouseSetupResult::Applied;
}
