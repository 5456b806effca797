#pragma once

// The place chooser "Выбор палетоместа для расположения НП": the live
// warehouse as a stored-state view, every candidate pallet coloured and marked
// with its free share, the one with the most room preselected. SELECT_LOC is
// the choosing without a window; TFormSelectLoc shows it.

#include "model/whpos.h"
#include "operations/views/visual_history.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QPushButton;
class TPgDatabase;
class WAREHOUSE;
class WAREHOUSE_HISTORY;

// The free share of a pallet in per cent, 0..100 (a value outside is brought
// into it); -1 when the query failed, which has then been reported.
int GetPaletaFreePercent(int cargoNumber, QWidget *owner = nullptr, TPgDatabase *db = nullptr);

// 0 gives (0, 1, 0), 100 (0, 255, 0), any other p (0, 2p + 50, 0).
QColor LoadColor(int percent);

namespace SelectLocColours
{
inline const QColor Empty{128, 128, 128};
inline const QColor OtherZone{192, 192, 192};
inline const QColor Marker{255, 0, 255};
inline const QColor Cursor{255, 0, 0};
} // namespace SelectLocColours

class SELECT_LOC
{
public:
    struct CANDIDATE {
        WHPOS pos;
        int cargo = 0;
        int percent = 0;
    };
    struct CELL {
        WHPOS pos;
        QColor colour;
        int mark = 0;
    };
    using PercentSource = std::function<int(int cargo)>;

    SELECT_LOC(const WAREHOUSE &live, bool operative);

    // Goes over the places in list order; false when a percentage could not be had
    // (the chooser then ends with Cancel).
    bool Evaluate(const PercentSource &percent);

    const std::vector<CELL> &Cells() const { return cells_; }
    const std::vector<CANDIDATE> &Candidates() const { return candidates_; }
    int Chosen() const { return chosen_; }
    WHPOS Marker() const { return marker_; }
    int MarkAt(const WHPOS &pos) const;

    // Marks the pallet when the model has it; false otherwise.
    bool SelectCargo(int number);
    // A press on a cell: a marked pallet becomes the chosen one.
    bool Press(const WHPOS &pos);
    // The next (or previous) candidate, round the list, with a share not 0 and at
    // least the marked one's.
    bool FindBestUp();
    bool FindBestDown();

private:
    int IndexOfMarker() const;
    bool FindBest(int step);

    const WAREHOUSE &live_;
    bool operative_;
    std::vector<CELL> cells_;
    std::vector<CANDIDATE> candidates_;
    int chosen_ = 0;
    WHPOS marker_;
};

class TFormSelectLoc : public QDialog
{
    Q_OBJECT
public:
    // Evaluates at once; see Evaluated().
    TFormSelectLoc(QWidget *owner, bool operative, const WAREHOUSE *live = nullptr,
                   const SELECT_LOC::PercentSource &percent = {});
    ~TFormSelectLoc() override;

    QWidget *PanelWareHouse = nullptr;
    QScrollArea *ScrollWareHouse = nullptr; // around PanelWareHouse: floors that do not fit scroll
    QWidget *PanelCtrl = nullptr;
    QLabel *LabelZ = nullptr, *LabelX = nullptr, *LabelY = nullptr, *LabelCargoNumber = nullptr;
    QPushButton *sButtonFindBestUp = nullptr, *sButtonBestDown = nullptr, *sButtonOk = nullptr,
                *sButtonCancel = nullptr;

    // False when a percentage query failed: the chooser ends with Cancel before it is shown.
    bool Evaluated() const { return evaluated_; }
    int ChosenCargo() const { return logic_.Chosen(); }
    SELECT_LOC &Logic() { return logic_; }
    TVisualHistory *View() const { return view_.get(); }

    void ShowWarehouse();
    void ShowSelection();
    void SelectCargo(int number);
    void sButtonOkClick();
    void sButtonFindBestUpClick();
    void sButtonBestDownClick();
    void CellPressed(const WHPOS &pos);
    void FormResize();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void Apply();

    SELECT_LOC logic_;
    const WAREHOUSE &live_;
    std::unique_ptr<WAREHOUSE_HISTORY> snapshot_;
    std::unique_ptr<TVisualHistory> view_;
    bool evaluated_ = false;
};

// Set while the chooser is open.
extern QPointer<TFormSelectLoc> FormSelectLoc;

// Opens the chooser modally over the live warehouse (operative: offer the
// operative zone's pallets). True, with the pallet's cargo number, after "ОК"
// with a pallet chosen; false for Cancel or a failed query.
bool SelectLocation(QWidget *owner, bool operative, int &cargoNumber);
