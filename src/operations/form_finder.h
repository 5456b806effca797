#pragma once

// The barcode search window "Поиск на складе по штрих-коду": one edit; once its
// text is 13 characters long the items, storage units and orders are searched,
// each match is handed to the opener (which brings its page to the front with the
// record current), and the window closes after a match.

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

    void sEdit1Change(const QString &text);
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    TPgDatabase *db_;
    MatchFn onMatch_;
};

extern QPointer<TFFinder> FFinder;
