#pragma once

// A small warehouse of its own for the floor view's tests: settings, model,
// unpacker, device records and a settings file, none of them the program's
// globals. Scale 2 and no automatic scale unless a test says otherwise.

#include "base/ini_file.h"
#include "mainwindow/frame_floor.h"
#include "mainwindow/visual_sources.h"
#include "mainwindow/visual_warehouse.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <QColor>
#include <QImage>
#include <memory>

struct VisualWorld {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    UNPACKER unpacker;
    bool haveThread = false;
    VISUAL_DEVICES devices;
    QColor skin{240, 240, 240};
    int64_t now = 100000;
    TFastIniFile ini{"/nonexistent/visual-test.ini", true};

    VisualWorld(int sx = 12, int sy = 10, int sz = 3)
    {
        setup.SetDefaults();
        setup.Size = WHPOS(sx, sy, sz);
        setup.Scale = 2;
        setup.AutoScale = false;
        model.Build(sx, sy, sz);
        TFrameFloor::ClickedPlace = WHPOS();
        // A thread that has read where the devices are.
        devices.carrierLt.sampled = devices.gripperLt.sampled = true;
    }
    ~VisualWorld() { ini.SetModified(false); }

    VISUAL_SOURCES Sources()
    {
        VISUAL_SOURCES s;
        s.model = &model;
        s.setup = &setup;
        s.unpacker = &unpacker;
        s.devices = [this](VISUAL_DEVICES &out) {
            if (haveThread)
                out = devices;
            return haveThread;
        };
        s.skinColour = [this] { return skin; };
        s.clock = [this] { return now; };
        s.settings = &ini;
        return s;
    }

    // A frame of floor z big enough for the whole plan with its rulers.
    std::unique_ptr<TFrameFloor> Frame(int z = 0)
    {
        auto f = std::make_unique<TFrameFloor>(nullptr, Sources());
        f->SetFloor(z);
        f->resize(setup.ScaleDown(FloorPlanWidth(model, setup)) + 60,
                  setup.ScaleDown(FloorPlanHeight(model, setup)) + 60);
        return f;
    }

    int px(int v) const { return setup.ScaleDown(v); }
    PALETA &Place(int x, int y, int z) { return *model.GetPlace(WHPOS(x, y, z)); }
    // The plan corner of a grid place (cm).
    int CornerX(const PALETA &p) const { return p.Pos.x * setup.PaletaSize.x + setup.DistanceX; }
    int CornerY(const PALETA &p) const
    {
        return setup.LeftVersion ? (setup.Size.y - p.Pos.y - 1) * setup.PaletaSize.y + setup.DistanceY
                                 : p.Pos.y * setup.PaletaSize.y + setup.DistY1 + 41;
    }
};

inline QColor PixelAt(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y));
}
