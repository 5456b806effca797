#pragma once

// The barcode search window "Поиск на складе по штрих-коду": one edit; once its
// text is 13 characters long the items, storage units and orders are searched,
// each match is handed to the opener (which brings its page to the front with the
// record current), and the window closes after a match. A code that matches
// nothing is said under the edit ("Ничего не найдено."), and the window stays.
// A scanner ends its code with Enter: that Enter belongs to the scan, and never
// answers a box the search has opened meanwhile. Once a code is answered or ended, the
// whole text is selected, so the next scan replaces it.

#include "operations/barcode_search.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class TPgDatabase;

class TFFinder : public QDialog
{
    Q_OBJECT
public:
    using MatchFn = std::function<void(const TBarcodeMatch &)>;
    TFFinder(QWidget *owner, TPgDatabase *db, MatchFn onMatch);
    ~TFFinder() override;

    QLabel *Label1;
    QLineEdit *sEdit2;
    QLabel *LabelNotFound;

    // An Enter this soon after the code's last key (by the keys' own time stamps) is
    // the scanner's end of the code.
    static constexpr unsigned long ScanEnterMs = 200;

    void sEdit1Change(const QString &text);
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TPgDatabase *db_;
    MatchFn onMatch_;
    quint64 lastKeyTime_ = 0; // of the last key typed into the edit
};

extern QPointer<TFFinder> FFinder;
