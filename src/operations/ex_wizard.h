#pragma once

// The window "Выполнение операции с НП" (TFExWizard) over TExWizardLogic, and the
// unit (TExWizardUnit) through which the order queue and the terminal link reach
// the window that comes and goes: the queue drives it as ICargoWizard, the
// terminal as TerminalWizardLink.

#include "operations/cargo_queue_wizard.h"
#include "operations/ex_wizard_describe.h"
#include "operations/ex_wizard_logic.h"
#include "operations/terminal.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class TFExWizard : public QWidget, public IExWizardView
{
    Q_OBJECT
public:
    // A top-level window owned by `owner`, hidden; it frees itself when closed.
    TFExWizard(QWidget *owner, const EX_WIZARD_LINKS &links);
    ~TFExWizard() override;

    TExWizardLogic &Logic() { return logic_; }
    // Closed (by its stop button, its frame or the queue) and about to be freed.
    bool Closing() const { return closing_; }

    // The queue's steps.
    void ShowBarcodeStep() { logic_.ShowBarcodeStep(); }
    void ShowQuantityStep() { logic_.ShowQuantityStep(); }
    void SendToTerminal() { logic_.SendToTerminal(); }
    void TerminalBarcode(const std::string &code) { logic_.TerminalBarcode(code); }
    void TerminalSetQuantity(const std::string &value) { logic_.TerminalSetQuantity(value); }

    // IExWizardView
    void ShowStep(bool barcodeStep) override;
    void HideWizard() override;
    void CloseWizard() override;
    void SetScanText(const std::string &text) override;
    void SetQuantityText(const std::string &text) override;
    void SetQuantityInvalid(bool invalid) override;
    void SetRefusal(const std::string &text) override;
    QWidget *DialogOwner() override { return this; }

    QStackedWidget *Panels;
    QWidget *sPanelBar; // the barcode panel
    QWidget *sPanelQ;   // the quantity panel
    QLabel *DBTextName, *DBTextBox, *DBTextSection, *DBTextBarcode;
    QLabel *DBTextNameQ, *DBTextOrder, *DBTextOper, *DBTextInSection, *DBTextAsk, *DBTextFree;
    QLineEdit *sEdit1;  // the scan edit
    // Why the last input was not taken, under the barcode and the quantity panel's edit.
    QLabel *LabelRefusalBar, *LabelRefusalQ;
    QLineEdit *DBEditQ; // the quantity edit
    QPushButton *sBitBtnAccept, *sBitBtnNext, *sBitBtnStop;

public slots:
    void sEdit1Change(const QString &text);
    void DBEditQChange(const QString &text);
    void sBitBtnAcceptClick();
    void sBitBtnNextClick();
    void sBitBtnStopClick();
    // Shows the work-table row's values.
    void RefreshFields();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // F12 in the barcode step; true when the key was used.
    bool FormKeyDown(QKeyEvent *event);

    TExWizardLogic logic_;
    TPgDataSet *workTable_;
    std::function<QWidget *()> liveView_;
    bool closing_ = false;
};

// The wizard window while it exists; cleared when it closes.
extern QPointer<TFExWizard> FExWizard;

// The window as the queue and the terminal see it: created by Open, hidden
// between rows, freed when closed. The main window makes one with the links
// {Queue_EX, SqlQueryEi, its TERMINAL, its TCargoQueue, UseLoadingPaleta2}, hands
// it to the queue as CARGO_QUEUE_LINKS::Wizard and to the terminal with
// SetWizardLink, and gives the terminal DescribeBarcode as its describer.
class TExWizardUnit : public ICargoWizard, public TerminalWizardLink
{
public:
    // `links.Host` is the queue; the window is owned by `owner` (the main window).
    TExWizardUnit(QWidget *owner, const EX_WIZARD_LINKS &links) : owner_(owner), links_(links) {}
    ~TExWizardUnit() override;

    void SetHost(ICargoWizardHost *host) { links_.Host = host; }
    void SetTerminal(TERMINAL *terminal) { links_.Terminal = terminal; }
    TFExWizard *Window() const { return window_.data(); }

    // ICargoWizard
    bool IsOpen() const override { return window_ && !window_->Closing(); }
    void Open() override;
    void ShowBarcodeStep() override;
    void ShowQuantityStep() override;
    void Close() override;

    // TerminalWizardLink
    bool WizardOpen() override { return IsOpen(); }
    bool WizardVisible() override { return IsOpen() && window_->isVisible(); }
    void TerminalBarcode(const std::string &code) override;
    void TerminalSetQuantity(const std::string &value) override;
    void SendToTerminal() override;

private:
    QWidget *owner_;
    EX_WIZARD_LINKS links_;
    QPointer<TFExWizard> window_;
};
