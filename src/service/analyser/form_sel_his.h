#pragma once

// The history file chooser "Выбор файла истории": the snapshots of one folder that carry
// exchange-log lines, each with its time and number of lines; the analyser takes the
// selected ones, replacing its files ("Открыть") or appending to them ("Добавить").

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TFormSelHis : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSelHis(QWidget *owner = nullptr);
    ~TFormSelHis() override;

    // The full paths of the selected items, in list order.
    std::vector<std::string> SelectedPaths() const;

    std::vector<std::string> Paths; // entry i belongs to list item i
    std::string ChosenFile;
    bool AddToEnd = false;
    int Columns = 1; // the list's columns: client width / 120

    QLineEdit *DirectoryEdit1;
    QToolButton *DirectoryButton;
    QListWidget *ListBox1;
    QPushButton *ButtonOpen, *ButtonAdd, *ButtonCancel;

    // The folder browser; replaceable so that tests open no dialog. Empty cancels.
    std::function<QString(const QString &current)> chooseFolder;

public slots:
    void DirectoryEdit1Change();
    void ListBox1DblClick();
    void pmAddFileToEndClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    // Columns of equal width across the list's viewport.
    void SetListGrid();
    bool saved_ = false;
};

extern QPointer<TFormSelHis> FormSelHis;
