#pragma once

// A warehouse of the stored-state view's tests: its own settings record and
// model, never the program's globals, and a parent widget for the frames.

#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"

#include <QColor>
#include <QImage>
#include <QWidget>

struct HistWorld {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    QWidget parent;

    explicit HistWorld(int sx = 4, int sy = 3, int sz = 2)
    {
        setup.SetDefaults();
        setup.Size = WHPOS(sx, sy, sz);
        setup.UseOperative = false;
        setup.LeftVersion = false;
        setup.UseLoading2 = false;
        model.Build(sx, sy, sz);
        parent.resize(1200, 800);
    }
    PALETA &Place(int x, int y, int z) { return *model.GetPlace(WHPOS(x, y, z)); }
};

inline QColor PixelAt(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y));
}

// Row k of a gradient cell (k = 0 its top row) is the colour made 3 darker per row.
inline QColor GradientRow(const QColor &c, int k)
{
    auto d = [k](int v) { return std::max(0, v - 3 * k); };
    return QColor(d(c.red()), d(c.green()), d(c.blue()));
}

// Cell (x, y) of a frame without LeftVersion: its left column and top row.
inline int CellLeft(int x)
{
    return x * 40;
}
inline int CellTop(int y)
{
    return y * 30 + 1;
}
