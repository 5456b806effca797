#pragma once

// The picking and placement wizard without its window: the barcode step and the
// quantity step on the current row of the work table (wms.A1), the proposal and
// the limits, the mirror of each step on the operator terminal, and "next" (the
// video-archive row, the hand-over of the quantity to the order queue). The
// window (TFExWizard) is a thin view over it; tests drive it directly.

#include "operations/ex_wizard_rules.h"

#include <QDateTime>
#include <functional>
#include <string>

class ICargoWizardHost;
class TERMINAL;
class TPgDataSet;
class TPgDatabase;
class TPgQuery;

// What the logic asks of its window.
class QWidget;

class IExWizardView
{
public:
    virtual ~IExWizardView() = default;
    // Shows the window (when hidden) with the barcode or the quantity panel in
    // front and the focus in that panel's edit.
    virtual void ShowStep(bool barcodeStep) = 0;
    virtual void HideWizard() = 0;
    // Closes and frees the window (the stop button).
    virtual void CloseWizard() = 0;
    virtual void SetScanText(const std::string &text) = 0;
    virtual void SetQuantityText(const std::string &text) = 0;
    // Red (over a limit) or the normal window colour.
    virtual void SetQuantityInvalid(bool invalid) = 0;
    // Why the operator's last input was not taken; empty clears it.
    virtual void SetRefusal(const std::string & /*text*/) {}
    // The owner of the wizard's questions.
    virtual QWidget *DialogOwner() { return nullptr; }
};

struct EX_WIZARD_LINKS {
    TPgDataSet *WorkTable = nullptr;  // Queue_EX, positioned by the queue
    TPgQuery *VideoQuery = nullptr;   // SqlQueryEi: the video-archive insert
    TERMINAL *Terminal = nullptr;     // null: the wizard works on the screen alone
    ICargoWizardHost *Host = nullptr; // the order queue
    // The model's second loading zone is the selected one (camera 2).
    std::function<bool()> SecondLoadingZone;
    // The clock of the video row; the system clock when unset.
    std::function<QDateTime()> Now;
    // The live view the window keeps clear of when it appears; none when unset.
    std::function<QWidget *()> LiveView;
};

class TExWizardLogic
{
public:
    TExWizardLogic(const EX_WIZARD_LINKS &links, IExWizardView *view);

    // The queue's two steps (also an accepted barcode, "Подтвердить", F12 and the
    // terminal's refused input).
    void ShowBarcodeStep();
    void ShowQuantityStep();
    // Puts the current step on the terminal when it is connected.
    void SendToTerminal();

    // The operator's input on the screen.
    void ScanEdited(const std::string &text);
    // Enter in the barcode edit: a code that is not the item's says why.
    void ScanEntered(const std::string &text);
    void QuantityEdited(const std::string &text);
    // "Подтвердить", or F12 in the barcode step: the quantity step without a check.
    void Accept();
    void KeyF12();
    // "Сделано": true when the row was handed over to the queue.
    bool Next();
    // "Прервать обработку ЕХ".
    void Stop();

    // The terminal's input.
    void TerminalBarcode(const std::string &code);
    void TerminalSetQuantity(const std::string &value);

    // The window was hidden or shown by someone else (the frame, the queue).
    void Hidden() { shown_ = false; }

    bool BarcodeStep() const { return barcodeStep_; }
    bool Shown() const { return shown_; }
    bool QuantityInvalid() const { return invalid_; }
    const std::string &Refusal() const { return refusal_; }
    const std::string &ScanText() const { return scan_; }
    const std::string &QuantityText() const { return quantity_; }
    const QDateTime &StartTime() const { return start_; }
    void SetStartTime(const QDateTime &t) { start_ = t; }

    // The current work-table row; false when there is none (no dataset, no row).
    bool ReadRow(EX_WIZARD_ROW &row) const;

private:
    void Showing();
    void SetQuantity(const std::string &text);
    void CheckQuantity();
    void Refuse(const std::string &text);
    // The screen and, when connected, the terminal's information line.
    void RefuseOnTerminal(const std::string &text);
    void WriteVideoRow(const EX_WIZARD_ROW &row, int quantity);
    QDateTime Now() const;

    EX_WIZARD_LINKS links_;
    IExWizardView *view_;
    bool barcodeStep_ = false;
    bool shown_ = false;
    bool invalid_ = false;
    bool inNext_ = false;
    std::string scan_;
    std::string quantity_;
    std::string refusal_;
    QDateTime start_;
};

// The video-archive statement of "next".
extern const char *const VideoInsertSql;
