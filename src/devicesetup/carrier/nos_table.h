#pragma once
// The carrier's flags as a table of stop, position and profile, coloured like their
// profiles; a click makes a flag current, a double click opens its dialog.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTableWidget;
class TNositelSetup;

class TFormNosTable : public QDialog
{
    Q_OBJECT
public:
    TFormNosTable(QWidget *owner, TNositelSetup &setup);
    ~TFormNosTable() override;
    void Rebuild();
    // Rebuilds when the number of flags changed, else rewrites the rows that differ.
    void Refresh();

    QTableWidget *StringGrid1;
    QPushButton *ButtonClose;
    QLabel *ImageFlag; // the picture drawn in the current flag's row

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FillRow(int row, int flagIndex);
    TNositelSetup &setup_;
};

extern QPointer<TFormNosTable> FormNosTable;
