#pragma once

// The navigator frame of the data pages: eight buttons that move through, add,
// delete, confirm and refresh the rows of one dataset (through its data source).

#include "operations/dataset.h"

#include <QFrame>
#include <QPointer>
#include <array>
#include <functional>

class QToolButton;

// A refused post, shown the plain way (the server's message, caption "Ошибка",
// owned by the main window) as the data pages report their posts.
void ShowPostFailure(const TPgDataSet *ds);

class TDBNavigatoor : public QFrame
{
    Q_OBJECT
public:
    explicit TDBNavigatoor(QWidget *parent = nullptr);

    void SetDataSource(TPgDataSource *source);
    TPgDataSource *DataSource() const { return source_; }
    TPgDataSet *DataSet() const { return source_ ? source_->DataSet() : nullptr; }

    // sBitBtn1 .. sBitBtn8 (index 1..8).
    QToolButton *Button(int n) const { return buttons_.at(n - 1); }
    // A page replaces a button's action with its own (which may call the default below).
    void SetHandler(int n, std::function<void()> handler);

    // Asks the delete question; the default is a yes/no box. Tests answer it.
    std::function<bool(QWidget *owner, const QString &text, const QString &caption)> Confirm;

    // The default actions.
    void MoveFirst();
    void MovePrior();
    void MoveNext();
    void MoveLast();
    void AddRow();
    void DeleteRow();
    void PostRow();
    void RefreshRows();

signals:
    void Refreshed();

private:
    void Move(bool (TPgDataSet::*step)());
    std::string Name() const;

    QPointer<TPgDataSource> source_;
    std::array<QToolButton *, 8> buttons_{};
    std::array<std::function<void()>, 8> handlers_;
};
