// The page "Палетоместа" of the settings window: one floor of the live model as a
// grid of place cells with the row and place stop numbers beside it and the six
// special stops. Every change goes into the model at once.

#include "base/ok_dialog.h"
#include "base/text_numbers.h"
#include "model/warehouse.h"
#include "operations/views/frame_loading_editor.h"
#include "operations/views/frame_set_paleta.h"
#include "service/settings/floor_grid.h"
#include "service/settings/wh_setup.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

constexpr int FrameSize = 56; // the special-stop frames are squares
// The row strip's height. BuildFloorGrid also passes it to FloorGridTop and FloorCellTop, so
// changing it moves the cells too.
constexpr int ShapeXHeight = 96;
// Left of the two frames that stand beside the grid, before the first row.
constexpr int LiftFrameLeft = 4;
// 4 + 56 leaves the lift frame ending at 60, and 62 + 56 = 118 stays clear of the strip, which
// starts at 124.
constexpr int Loading1FrameLeft = 62;

QString Q(const char *text)
{
    return QString::fromUtf8(text);
}

// Draws one 48x32 picture for a cell. The outline is asked for as 47x31 because drawRect with a
// one-pixel pen covers one pixel more each way.
QPixmap KindImage(const QColor &fill, bool crossed)
{
    QPixmap pm(48, 32);
    pm.fill(fill);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(0, 0, 47, 31);
    if (crossed) {
        p.drawLine(4, 4, 43, 27);
        p.drawLine(4, 27, 43, 4);
    }
    return pm;
}

// Lowered beneath its siblings, so the labels, edits and cells on the same canvas are painted over
// the frame and still get the mouse.
QFrame *NewShape(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(Q(name));
    f->setFrameShape(QFrame::Box);
    f->lower();
    return f;
}

} // namespace

void TWhSetup::BuildFloorPage()
{
    TabSheetPaleta = AddPage("TabSheetPaleta", "Палетоместа", 770);
    // BuildFloorGrid hands this list to each cell it creates, so it must be filled before the grid
    // is built.
    kindImages_ = {KindImage(QColor(128, 128, 128), true), KindImage(QColor(255, 255, 160), false),
                   KindImage(QColor(160, 224, 160), false), KindImage(QColor(160, 200, 255), false)};
    auto *page = new QVBoxLayout(TabSheetPaleta);
    auto *warn = new QLabel(
        Q("ВНИМАНИЕ! Изменения, сделанные на этой вкладке применяются сразу (до нажатия кнопки ОК)"),
        TabSheetPaleta);
    warn->setObjectName(QStringLiteral("LabelAttention"));
    warn->setWordWrap(true);
    page->addWidget(warn);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Q("Выбор этажа"), TabSheetPaleta));
    ComboBoxZ = new QComboBox(TabSheetPaleta);
    ComboBoxZ->setObjectName(QStringLiteral("ComboBoxZ"));
    top->addWidget(ComboBoxZ);
    top->addStretch();
    page->addLayout(top);
    auto *scroll = new QScrollArea(TabSheetPaleta);
    scroll->setObjectName(QStringLiteral("ScrollBoxPaleta"));
    page->addWidget(scroll, 1);
    FloorGrid = new QWidget;
    FloorGrid->setObjectName(QStringLiteral("FloorGrid"));
    // The scroll area takes ownership of the canvas. It doesn't stretch it, so the canvas keeps
    // the size set at the end of BuildFloorGrid.
    scroll->setWidget(FloorGrid);

    Shape1 = NewShape(FloorGrid, "Shape1");
    ShapeX = NewShape(FloorGrid, "ShapeX");
    ShapeY = NewShape(FloorGrid, "ShapeY");
    // A provisional place: 62 is the width formula 52 * X + 62 with no rows. BuildFloorGrid sets
    // the real geometry.
    ShapeX->setGeometry(124, 0, 62, ShapeXHeight);
    sLabelFX1 = new QLabel(Q("Номера остановок носителя X и захватчика Y"), FloorGrid);
    sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
    sLabelFX1->move(8, 8);
    LabelNumX = new QLabel(Q("Номера флагов остановок носителя (координата X)"), FloorGrid);
    LabelNumX->setObjectName(QStringLiteral("LabelNumX"));
    LabelNumY1 = new QLabel(Q("Номера остановок\r\nзахватчика\r\n(координата Y)"), FloorGrid);
    LabelNumY1->setObjectName(QStringLiteral("LabelNumY1"));
    LabelPaletsInfo = new QLabel(FloorGrid);
    LabelPaletsInfo->setObjectName(QStringLiteral("LabelPaletsInfo"));
    sButtonCreate = new QPushButton(Q("Задать стандартные номера флагов "), FloorGrid);
    sButtonCreate->setObjectName(QStringLiteral("sButtonCreate"));
    // No layout sizes these widgets, and BuildFloorGrid computes positions from their width and
    // height, so they must have their real size before it runs.
    for (QWidget *w : std::initializer_list<QWidget *>{LabelNumX, LabelNumY1, LabelPaletsInfo, sButtonCreate})
        w->adjustSize();

    struct FrameDef {
        TFrameLoadingEditor **frame;
        const char *name, *caption, *letter;
        SpecialStop stop;
    };
    // Ties each frame to its stop. The stop goes into the "specialStop" property, which
    // ShowSpecialStops and SpecialStopEdited read back to know which number of the model the frame
    // stands for.
    const FrameDef frames[] = {
        {&FrameLiftEditorX, "FrameLiftEditorX", "Подъём.", "X", SpecialStop::LiftX},
        {&FrameLoading1EditorX, "FrameLoading1EditorX", "Погруз.", "X", SpecialStop::Loading1X},
        {&FrameLoading1EditorY, "FrameLoading1EditorY", "Погруз.", "Y", SpecialStop::Loading1Y},
        {&FrameRaspakEditorY, "FrameRaspakEditorY", "Распак.", "Y", SpecialStop::RaspakY},
        {&FrameLoading2EditorX, "FrameLoading2EditorX", "Погруз.2", "X", SpecialStop::Loading2X},
        {&FrameLoading2EditorY, "FrameLoading2EditorY", "Погруз.2", "Y", SpecialStop::Loading2Y},
    };
    for (const FrameDef &d : frames) {
        auto *f = new TFrameLoadingEditor(FloorGrid);
        f->setObjectName(Q(d.name));
        f->Label1->setText(Q(d.caption));
        f->Label2->setText(Q(d.letter));
        f->setProperty("specialStop", static_cast<int>(d.stop));
        // Only what the user types goes into the model, never a number the page shows.
        connect(f->Edit1, &QLineEdit::textEdited, this, [this, f] { SpecialStopEdited(f); });
        *d.frame = f;
    }

    PopupMenuFloor = new QMenu(TabSheetPaleta);
    PopupMenuFloor->setObjectName(QStringLiteral("PopupMenuFloor"));
    pmAllPaletaEnable = PopupMenuFloor->addAction(Q("Разрешить все палетоместа на этаже"));
    pmAllPaletaEnable->setObjectName(QStringLiteral("pmAllPaletaEnable"));
    FloorGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in canvas coordinates, while popup wants screen coordinates.
    connect(FloorGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuFloor->popup(FloorGrid->mapToGlobal(at)); });
    connect(pmAllPaletaEnable, &QAction::triggered, this, &TWhSetup::pmAllPaletaEnableClick);
    connect(sButtonCreate, &QPushButton::clicked, this, &TWhSetup::sButtonCreateClick);
    // activated comes only from the user's choice, so filling the list in BuildFloorGrid doesn't
    // start a floor change while the grid is half built.
    connect(ComboBoxZ, &QComboBox::activated, this, [this](int) { ComboBoxZChange(); });
}

// Without floors the list has index -1; that becomes floor 0, so callers never pass a negative
// floor.
int TWhSetup::ChosenFloor() const
{
    return std::max(0, ComboBoxZ->currentIndex());
}

// Lays out the page for the model's current size, showing floor 0. The version radio buttons must
// be set beforehand: the left version puts the row strip below the cells and counts places
// upwards, the right one puts it above and counts downwards. A row takes 52 pixels across, a place
// 36 down. Cells and edits are appended to their vectors with nothing removed, so a second call
// would put another set over the first.
void TWhSetup::BuildFloorGrid()
{
    const bool left = RadioButtonLeftVersion->isChecked();
    WHPOS size;
    {
        // The lock covers just the copy; the whole layout then works from this one size.
        auto hold = model_.Lock();
        size = model_.Size;
    }
    const int X = size.x, Y = size.y;
    const int t = FloorGridTop(left, ShapeXHeight);

    ComboBoxZ->clear();
    for (int z = 0; z < size.z; ++z)
        ComboBoxZ->addItem(Q("Этаж ") + QString::number(z + 1));
    ComboBoxZ->setCurrentIndex(size.z > 0 ? 0 : -1);

    for (int x = 0; x < X; ++x) {
        for (int y = 0; y < Y; ++y) {
            // A position without a place gets no cell, so an index in Cells doesn't give the
            // coordinates. That is why each cell carries gridX and gridY, which ComboBoxZChange
            // uses to find its place on another floor.
            PALETA *place = model_.GetPlace(WHPOS(x, y, 0));
            if (!place)
                continue;
            auto *cell = new TFrameSetPaleta(FloorGrid, place, kindImages_);
            cell->setObjectName(QStringLiteral("FrameSetPaleta%1").arg(++CellCounter));
            cell->setProperty("gridX", x);
            cell->setProperty("gridY", y);
            cell->move(FloorCellLeft(x), FloorCellTop(left, ShapeXHeight, Y, y));
            cell->OnUsageChanged = [this](PALETA *p) { OnPlaceUsageChanged(p); };
            cell->UpdateHint();
            // A child added to a parent that is already visible stays hidden until it is shown.
            cell->show();
            Cells.push_back(cell);
        }
        auto *edit = new QLineEdit(FloorGrid);
        edit->setObjectName(QStringLiteral("EditXStop%1").arg(x));
        // Row 2 stands at 128 + 52 * 2 = 232, and a width of 48 leaves a gap of 4 before the next.
        // With five places the left version puts the edits at 36 * 5 + 58 = 238, 6 below the
        // strip's top at 232.
        edit->setGeometry(128 + 52 * x, left ? 36 * Y + 58 : 58, 48, 22);
        edit->setProperty("tag", x);
        edit->setText(QString::number(model_.GetRowStopX(x, 0)));
        edit->setToolTip(Q("Номер остановки для ряда номер ") + QString::number(x + 1));
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditPosXChange(edit); });
        edit->show();
        RowStopEdits.push_back(edit);
    }

    // The right edge meets that of ShapeY: with three rows, 124 + 52 * 3 + 62 = 342, and ShapeY
    // runs from 286 for 56 pixels, also to 342. Change both formulas together.
    ShapeX->setGeometry(124, left ? 36 * Y + 52 : 50, 52 * X + 62, ShapeXHeight);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    LabelNumX->move(128, ShapeX->geometry().bottom() + 1 - 20);
    FrameLiftEditorX->move(LiftFrameLeft, ShapeX->y());
    FrameLoading1EditorX->move(Loading1FrameLeft, ShapeX->y());
    // A floor of one or two places leaves no room above the strip: the frames stop at the top.
    const int yFrameTop = std::max(0, left ? ShapeX->y() - (FrameSize + 8) : ShapeX->y() + FrameSize + 8);
    // The frames stack away from the strip, upwards in the left version. With two places the strip
    // is at 124, the loading frame at 60, and this one would be at -4, so it goes to 0.
    const int raspakTop = std::max(0, left ? yFrameTop - (FrameSize + 8) : yFrameTop + FrameSize + 8);
    FrameLoading1EditorY->move(Loading1FrameLeft, yFrameTop);
    FrameRaspakEditorY->move(Loading1FrameLeft, raspakTop);

    ShapeY->setGeometry(52 * X + 130, t, 56, 36 * Y);
    for (int y = 0; y < Y; ++y) {
        auto *edit = new QLineEdit(FloorGrid);
        edit->setObjectName(QStringLiteral("EditYStop%1").arg(y));
        // The left version puts place 0 lowest: with five places it is at 198 and place 4 at 54.
        // In the right version place 0 is at 154 and place 1 below it at 190.
        edit->setGeometry(ShapeY->x() + 8, left ? 36 * (Y - y) + 18 : ShapeXHeight + 36 * y + 58, 36, 22);
        edit->setProperty("tag", y);
        edit->setText(QString::number(model_.GetStopY(y, 0)));
        edit->setToolTip(Q("Номер остановки для места номер ") + QString::number(y + 1));
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditPosYChange(edit); });
        edit->show();
        PlaceStopEdits.push_back(edit);
    }
    const int shapeYRight = ShapeY->x() + ShapeY->width();
    if (left)
        LabelNumY1->move(shapeYRight + 8, 54);
    else
        LabelNumY1->move(shapeYRight + 8, t + 36 * Y - 4 - LabelNumY1->height());
    const int infoTop = left ? ShapeX->geometry().bottom() + 1 + 16 : t + 36 * Y + 16;
    LabelPaletsInfo->move(128, infoTop);
    sButtonCreate->move(128, infoTop + LabelPaletsInfo->height() + 6);
    FrameLoading2EditorX->move(shapeYRight + 8, ShapeX->y());
    FrameLoading2EditorY->move(shapeYRight + 8, yFrameTop);
    // Taken from LabelNumY1 and infoTop, so it must follow their placement. The outline ends 16
    // pixels right of the label and 10 above the info line.
    Shape1->setGeometry(2, 2, LabelNumY1->x() + LabelNumY1->width() + 16 - 2, infoTop - 10 - 2);
    ShowSpecialStops();
    // The canvas has no layout, so its size is taken from the farthest edges of its children plus
    // a margin of 8; this is what the scroll bars cover.
    int right = 0, bottom = 0;
    for (QObject *o : FloorGrid->children())
        if (auto *w = qobject_cast<QWidget *>(o)) {
            right = std::max(right, w->x() + w->width());
            bottom = std::max(bottom, w->y() + w->height());
        }
    FloorGrid->resize(right + 8, bottom + 8);
    // Normalising comes first so that the cells show the state it leaves.
    model_.NormalizeKinds();
    RefreshCells();
    UpdateBusyState();
}

// The special stops are read without a floor number, so a change of floor needn't call this.
void TWhSetup::ShowSpecialStops()
{
    for (TFrameLoadingEditor *f : {FrameLiftEditorX, FrameLoading1EditorX, FrameLoading1EditorY,
                                   FrameRaspakEditorY, FrameLoading2EditorX, FrameLoading2EditorY})
        f->SetValue(GetSpecialStop(model_, static_cast<SpecialStop>(f->property("specialStop").toInt())));
}

// Reuses the cells and edits built for floor 0, pointing them at the chosen floor instead of
// rebuilding the grid. sButtonCreateClick also calls it to reload the numbers.
void TWhSetup::ComboBoxZChange()
{
    const int z = ChosenFloor();
    for (TFrameSetPaleta *cell : Cells) {
        const WHPOS pos(cell->property("gridX").toInt(), cell->property("gridY").toInt(), z);
        if (PALETA *place = model_.GetPlace(pos))
            cell->SetPlace(place);
    }
    // Each row has an edit, so the index is the row number. setText doesn't emit textEdited, so
    // showing numbers doesn't write them back.
    for (size_t x = 0; x < RowStopEdits.size(); ++x)
        RowStopEdits[x]->setText(QString::number(model_.GetRowStopX(static_cast<int>(x), z)));
    for (size_t y = 0; y < PlaceStopEdits.size(); ++y)
        PlaceStopEdits[y]->setText(QString::number(model_.GetStopY(static_cast<int>(y), z)));
    model_.NormalizeKinds();
    RefreshCells();
}

// Runs at each keystroke: typing 12 stores 1, then 12. A result of 0 isn't stored, so the model
// keeps its previous stop while the edit shows something else.
void TWhSetup::EditPosXChange(QLineEdit *edit)
{
    if (IsBusy())
        return;
    const int number = AnsiToInt(edit->text().toStdString());
    if (number != 0)
        model_.SetRowStopX(edit->property("tag").toInt(), ChosenFloor(), number);
    UpdateCellHints();
}

void TWhSetup::EditPosYChange(QLineEdit *edit)
{
    if (IsBusy())
        return;
    const int number = AnsiToInt(edit->text().toStdString());
    if (number != 0)
        model_.SetStopY(edit->property("tag").toInt(), ChosenFloor(), number);
    UpdateCellHints();
}

// Unlike the row and place edits, this passes the value on without leaving out 0.
void TWhSetup::SpecialStopEdited(TFrameLoadingEditor *frame)
{
    if (IsBusy())
        return;
    SetSpecialStop(model_, static_cast<SpecialStop>(frame->property("specialStop").toInt()), frame->GetValue());
}

// The place serves just for the null test: normalising takes the whole model, so every cell is
// refreshed, not only the changed one.
void TWhSetup::OnPlaceUsageChanged(PALETA *place)
{
    if (!place)
        return;
    model_.NormalizeKinds();
    RefreshCells();
}

void TWhSetup::sButtonCreateClick()
{
    if (IsBusy())
        return;
    if (!ShowOkDialog(this, "Текущее назначение номеров\nфлагов будет заменено стандартным...\nПродолжить?...",
                      "Внимание"))
        return;
    if (!ShowOkDialog(this, "Уверены? Восстановление \"старых\"\nфлагов невозможно...\nПродолжить?...",
                      "Внимание"))
        return;
    // The boxes let the order queue run meanwhile.
    if (IsBusy())
        return;
    // Takes the whole model, not the chosen floor. The special stops and the floor's numbers are
    // both reloaded afterwards, or the page would go on showing the replaced ones.
    SetStandardStops(model_);
    ShowSpecialStops();
    ComboBoxZChange();
}

void TWhSetup::pmAllPaletaEnableClick()
{
    if (IsBusy())
        return;
    // Read once before the box opens, so the floor enabled is the one named in the question. Floor
    // 0 is shown as 1.
    const int z = ChosenFloor();
    if (!ShowOkDialog(this,
                      "Все палетоместа этажа номер " + std::to_string(z + 1) +
                          "\nбудут разрешены ! ...\nПродолжить?...",
                      "Внимание"))
        return;
    if (IsBusy())
        return;
    EnableFloorPlaces(model_, z);
    RefreshCells();
}

void TWhSetup::UpdateCellHints()
{
    for (TFrameSetPaleta *cell : Cells)
        cell->UpdateHint();
}

// Sets each cell's usage to the value it already has. OnPlaceUsageChanged ends here, so SetUsage
// must not raise OnUsageChanged, or the two would call each other without end.
void TWhSetup::RefreshCells()
{
    for (TFrameSetPaleta *cell : Cells) {
        cell->SetUsage(cell->GetUsage());
        cell->UpdateHint();
    }
}

// Disabling the page disables everything on it, but only as of this call; the editing handlers
// therefore ask IsBusy again themselves.
void TWhSetup::UpdateBusyState()
{
    TabSheetPaleta->setEnabled(!IsBusy());
}
