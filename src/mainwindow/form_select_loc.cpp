/*
 * Lets the operator choose a pallet that still has room. SELECT_LOC holds the choice without any
 * widgets: Evaluate gathers the places, asks the percent of each pallet in the wanted zone and
 * marks the best one; Press, SelectCargo and FindBest then move the mark. TFormSelectLoc shows
 * that state on a warehouse view and in four labels, and copies the marker to the view after each
 * move. Evaluate must run first, as it fills the candidates that Press and FindBest search.
 * SelectLocation runs the window modally and hands back the cargo number.
 */
#include "mainwindow/form_select_loc.h"

#include "base/prompt.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "model/place_text.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "operations/db_helpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TFormSelectLoc> FormSelectLoc;

namespace
{
constexpr const char *kPercentError = "Hе удалось получить загруженность палеты";
} // namespace

// Gives 0 to 100, or -1 when the query failed. The two must stay apart: 0 is a full pallet, while
// -1 makes Evaluate give up.
int GetPaletaFreePercent(int cargoNumber, QWidget *owner, TPgDatabase *db)
{
    std::string value;
    if (!DbSelectString(db, "SELECT wms.pallete_procent_free($1::integer);", value, kPercentError, owner,
                        {DbValue(cargoNumber)})) {
        // A statement the server refused is not reported by the helper; a lost
        // connection already was. Either way the operator is told once.
        TPgDatabase *used = db ? db : DefaultDatabase();
        if (!used || !used->LastFailure().ConnectionLost)
            DbError(owner, kPercentError, used ? &used->LastFailure() : nullptr);
        return -1;
    }
    return std::clamp(AnsiToInt(value), 0, 100);
}

// The two ends have colours of their own. Between them green rises by 2 a percent, from 52 at 1
// through 150 at 50 to 248 at 99, so no middle value looks like 100.
QColor LoadColor(int percent)
{
    if (percent == 0)
        return QColor(0, 1, 0);
    if (percent == 100)
        return QColor(0, 255, 0);
    return QColor(0, std::clamp(2 * percent + 50, 0, 255), 0);
}

// ---- choosing

SELECT_LOC::SELECT_LOC(const WAREHOUSE &live, bool operative) : live_(live), operative_(operative) {}

// Each run starts from an empty state. On false the cells and candidates gathered so far remain,
// so the result must be checked before the choice is used.
bool SELECT_LOC::Evaluate(const PercentSource &percent)
{
    cells_.clear();
    candidates_.clear();
    chosen_ = 0;
    marker_ = WHPOS();
    // The places are gathered under the model's lock and the database is asked
    // outside it, so the control thread never waits for a query.
    struct Seen {
        WHPOS pos;
        int cargo;
        bool operative;
    };
    std::vector<Seen> places;
    live_.ForEachPlace([&](const PALETA &p) {
        places.push_back({p.Pos, p.Cargo.Number.Load(), p.IsOperativePlace(live_.Setup())});
    });
    // The comparison with best is strict, so the first of equals wins: 40, 70, 70 marks the second
    // pallet.
    int best = 0;
    for (const Seen &s : places) {
        if (s.cargo == 0) {
            cells_.push_back({s.pos, SelectLocColours::Empty, 0});
            continue;
        }
        if (s.operative != operative_) {
            cells_.push_back({s.pos, SelectLocColours::OtherZone, 0});
            continue;
        }
        // An unset source counts as -1 and ends the run like a failed query.
        int p = percent ? percent(s.cargo) : -1;
        if (p < 0)
            return false;
        p = std::min(p, 100);
        cells_.push_back({s.pos, LoadColor(p), p});
        candidates_.push_back({s.pos, s.cargo, p});
        // Only a pallet with room is offered: a full one is never preselected.
        if (p > best) {
            best = p;
            SelectCargo(s.cargo);
        }
    }
    return true;
}

// 0 stands both for a full pallet and for a place that is no candidate, so Press refuses the two
// with one test.
int SELECT_LOC::MarkAt(const WHPOS &pos) const
{
    for (const CANDIDATE &c : candidates_)
        if (c.pos == pos)
            return c.percent;
    return 0;
}

// Looks the cargo up in the live model, not among the candidates, so the marker lands where it
// stands now. marker_ and chosen_ change together or not at all.
bool SELECT_LOC::SelectCargo(int number)
{
    WHPOS pos;
    if (number == 0 || !live_.FindCargo(number, pos))
        return false;
    marker_ = pos;
    chosen_ = number;
    return true;
}

bool SELECT_LOC::Press(const WHPOS &pos)
{
    if (pos.z < 0 || pos.x < 0 || pos.y < 0)
        return false;
    // The place is read again because the pallet may have left since Evaluate; the percent tested
    // is still the one gathered then.
    const PALETA *p = live_.GetPlace(pos);
    if (!p || !p->HasCargo() || MarkAt(pos) == 0)
        return false;
    marker_ = pos;
    chosen_ = p->Cargo.Number;
    return true;
}

// Returns the list's length when the marker is no candidate; FindBest counts that as one extra
// position.
int SELECT_LOC::IndexOfMarker() const
{
    for (size_t i = 0; i < candidates_.size(); ++i)
        if (candidates_[i].pos == marker_)
            return static_cast<int>(i);
    return static_cast<int>(candidates_.size());
}

// Takes the next candidate with at least as much room as the marked one. Repeated calls so climb
// to the top percent, then go round among its equals, or return false when it has none.
bool SELECT_LOC::FindBest(int step)
{
    const int n = static_cast<int>(candidates_.size());
    if (n == 0)
        return false;
    const int at = IndexOfMarker();
    const int threshold = at < n ? candidates_[static_cast<size_t>(at)].percent : 0;
    // Round the list from the one after (or before) the marked one; a marker
    // that is no candidate stands after the last.
    for (int k = 1; k <= n; ++k) {
        // C++ keeps the sign in a remainder, so n + 1 is added to lift it above zero. With n = 3,
        // at = 0 and step -1 the indexes are 3 (the extra position, skipped), 2 and 1.
        const int i = ((at + step * k) % (n + 1) + (n + 1)) % (n + 1);
        if (i == n || i == at)
            continue;
        const CANDIDATE &c = candidates_[static_cast<size_t>(i)];
        if (c.percent != 0 && c.percent >= threshold)
            return SelectCargo(c.cargo);
    }
    return false;
}

bool SELECT_LOC::FindBestUp()
{
    return FindBest(+1);
}

bool SELECT_LOC::FindBestDown()
{
    return FindBest(-1);
}

// ---- the window

TFormSelectLoc::TFormSelectLoc(QWidget *owner, bool operative, const WAREHOUSE *live,
                               const SELECT_LOC::PercentSource &percent)
    : QDialog(owner), logic_(live ? *live : WareHouse, operative), live_(live ? *live : WareHouse),
      snapshot_(std::make_unique<WAREHOUSE_HISTORY>())
{
    setObjectName(QStringLiteral("FormSelectLoc"));
    setWindowTitle(QStringLiteral("Выбор палетоместа для расположения НП"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    resize(1082, 445);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollWareHouse = new QScrollArea(this);
    ScrollWareHouse->setObjectName(QStringLiteral("ScrollWareHouse"));
    ScrollWareHouse->setFrameShape(QFrame::NoFrame);
    ScrollWareHouse->setWidgetResizable(true);
    PanelWareHouse = new QWidget;
    PanelWareHouse->setObjectName(QStringLiteral("PanelWareHouse"));
    ScrollWareHouse->setWidget(PanelWareHouse);
    outer->addWidget(ScrollWareHouse, 1);
    PanelCtrl = new QWidget(this);
    PanelCtrl->setObjectName(QStringLiteral("PanelCtrl"));
    PanelCtrl->setFixedHeight(85);
    outer->addWidget(PanelCtrl);

    auto *ctrl = new QHBoxLayout(PanelCtrl);
    auto *info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("Выбрано палетоместо"), PanelCtrl), 0, 0, 1, 4);
    auto label = [&](const char *name, const char *caption, int column) {
        info->addWidget(new QLabel(QString::fromUtf8(caption), PanelCtrl), 1, column);
        auto *l = new QLabel(QStringLiteral("---"), PanelCtrl);
        l->setObjectName(QString::fromLatin1(name));
        info->addWidget(l, 2, column);
        return l;
    };
    LabelZ = label("LabelZ", "Этаж", 0);
    LabelX = label("LabelX", "Ряд", 1);
    LabelY = label("LabelY", "Место", 2);
    LabelCargoNumber = label("LabelCargoNumber", "Груз", 3);
    ctrl->addLayout(info);
    ctrl->addStretch();
    auto button = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), PanelCtrl);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a Qt dialog are auto-default, so Enter could press one; this turns that off.
        b->setAutoDefault(false);
        ctrl->addWidget(b);
        return b;
    };
    sButtonFindBestUp = button("sButtonFindBestUp", "Предложить дальше");
    sButtonBestDown = button("sButtonBestDown", "Предложить ближе");
    sButtonOk = button("sButtonOk", "ОК");
    sButtonCancel = button("sButtonCancel", "Отмена");
    connect(sButtonFindBestUp, &QPushButton::clicked, this, &TFormSelectLoc::sButtonFindBestUpClick);
    connect(sButtonBestDown, &QPushButton::clicked, this, &TFormSelectLoc::sButtonBestDownClick);
    connect(sButtonOk, &QPushButton::clicked, this, &TFormSelectLoc::sButtonOkClick);
    connect(sButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    RestoreFormPosition(this);
    view_ = std::make_unique<TVisualHistory>(PanelWareHouse, const_cast<WAREHOUSE &>(live_));
    view_->Loading1()->hide();
    view_->Loading2()->hide();
    view_->GripperIndicator()->hide();
    view_->SetOnCellClick([this](QWidget *, const WHPOS &pos) { CellPressed(pos); });
    // Selecting the place already marked acts as OK; selecting another one closes nothing.
    view_->SetOnSelect([this](const WHPOS &pos) {
        if (pos == logic_.Marker() && !pos.IsNone())
            sButtonOkClick();
    });
    view_->EnablePopup(false);
    view_->SetShowNumbers(true);
    view_->SetMarkerColour(SelectLocColours::Marker);
    view_->SetCursorColour(SelectLocColours::Cursor);

    // A source given by the caller replaces the database query; the default one makes this window
    // the owner of its error messages.
    const SELECT_LOC::PercentSource source =
        percent ? percent : SELECT_LOC::PercentSource([this](int cargo) { return GetPaletaFreePercent(cargo, this); });
    // A constructor returns no result, so it is kept for SelectLocation to ask before the window
    // is shown.
    evaluated_ = logic_.Evaluate(source);
    Apply();
    ShowWarehouse();
}

TFormSelectLoc::~TFormSelectLoc()
{
    // The view goes first, while the panel it was built on and the snapshot it was given still
    // exist.
    view_.reset();
}

void TFormSelectLoc::Apply()
{
    for (const SELECT_LOC::CELL &c : logic_.Cells()) {
        view_->SetCellColour(c.pos.x, c.pos.y, c.pos.z, c.colour);
        view_->SetCellMark(c.pos.x, c.pos.y, c.pos.z, c.mark);
    }
    view_->SetMarker(logic_.Marker());
    ShowSelection();
}

void TFormSelectLoc::ShowWarehouse()
{
    // The view gets a snapshot of the live model with the event fields cleared, since the present
    // state is shown and not an event.
    snapshot_->TakeSnapshot(live_);
    snapshot_->Info = "Сейчас";
    snapshot_->EventLoc = WHPOS();
    snapshot_->EventCargo = CARGO_INFO(0, 0);
    snapshot_->LoadingCargo = CARGO_INFO(live_.Loading1.Cargo.Number, live_.Loading1.Cargo.Weight);
    snapshot_->Loading2Cargo = CARGO_INFO(live_.Loading2.Cargo.Number, live_.Loading2.Cargo.Weight);
    view_->SetData(snapshot_.get());
    FormResize();
}

void TFormSelectLoc::ShowSelection()
{
    // With nothing chosen the labels keep what they show, at first the dashes.
    const WHPOS m = logic_.Marker();
    if (logic_.Chosen() == 0 || m.IsNone())
        return;
    LabelZ->setText(QString::fromStdString(FloorText(m)));
    LabelX->setText(QString::fromStdString(RowText(m)));
    LabelY->setText(QString::fromStdString(PlaceNumberText(m)));
    LabelCargoNumber->setText(QString::number(logic_.Chosen()));
}

void TFormSelectLoc::SelectCargo(int number)
{
    if (logic_.SelectCargo(number)) {
        view_->SetMarker(logic_.Marker());
        ShowSelection();
    }
}

void TFormSelectLoc::CellPressed(const WHPOS &pos)
{
    if (pos.z < 0)
        return;
    if (logic_.Press(pos)) {
        view_->SetMarker(logic_.Marker());
        ShowSelection();
    }
    // The cursor follows a press even where Press refuses the place; only the marker needs its
    // consent.
    view_->SetCursor(pos);
}

void TFormSelectLoc::sButtonOkClick()
{
    // Without a chosen cargo OK closes as a cancel, so from this button an accepted window has a
    // number other than 0.
    if (logic_.Chosen() != 0)
        accept();
    else
        reject();
}

void TFormSelectLoc::sButtonFindBestUpClick()
{
    if (logic_.FindBestUp()) {
        view_->SetMarker(logic_.Marker());
        ShowSelection();
    }
}

void TFormSelectLoc::sButtonBestDownClick()
{
    if (logic_.FindBestDown()) {
        view_->SetMarker(logic_.Marker());
        ShowSelection();
    }
}

void TFormSelectLoc::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFormSelectLoc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormResize();
}

void TFormSelectLoc::FormResize()
{
    // A resize can arrive while the constructor is still at work and the view is not made yet.
    if (!view_)
        return;
    view_->Arrange(ScrollWareHouse->viewport()->width());
    // The pallet offered stays in sight whatever the re-flow did.
    view_->ShowPlace(logic_.Marker());
}

void TFormSelectLoc::done(int result)
{
    // Accepting, rejecting and closing from the title bar all pass through here, so the position
    // is saved on each of these ways out.
    SaveFormPosition(this);
    QDialog::done(result);
}

// cargoNumber is written only on success; on false the caller's value stands.
bool SelectLocation(QWidget *owner, bool operative, int &cargoNumber)
{
    TFormSelectLoc form(owner, operative);
    if (!form.Evaluated())
        return false;
    // Set only while the window runs modally, and null again before form goes out of scope.
    FormSelectLoc = &form;
    const int result = ExecModal(form);
    FormSelectLoc = nullptr;
    if (result != QDialog::Accepted || form.ChosenCargo() == 0)
        return false;
    cargoNumber = form.ChosenCargo();
    return true;
}
