#pragma once

// The navigator frame of the data pages: eight buttons that move through, add,
// delete, confirm and refresh the rows of one dataset (through its data source),
// shown in the grid the navigator serves.

#include "operations/dataset.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QPointer>
#include <array>
#include <functional>
#include <string>

class QToolButton;

// What a statement's failure means for the operator, in Russian ("" when nothing can be
// said of it); the server's own words go to the exchange log only.
std::string DbFailureMeaning(const DbFailure &f);
// The box text of a refused post.
std::string PostFailureText(const DbFailure &f);
// A refused post, as the data pages report their posts: logged, and told in the box
// "Ошибка" owned by the main window, once for the same record refused the same way.
void ShowPostFailure(const TPgDataSet *ds);

class TDBNavigatoor : public QFrame
{
    Q_OBJECT
public:
    explicit TDBNavigatoor(QWidget *parent = nullptr);

    void SetDataSource(TPgDataSource *source);
    TPgDataSource *DataSource() const { return source_; }
    TPgDataSet *DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    // The grid that shows the dataset's rows: a value still being typed in one of its
    // cells belongs to the record and is stored before any button acts.
    void SetGrid(QAbstractItemView *grid) { grid_ = grid; }
    QAbstractItemView *Grid() const { return grid_; }
    // The field whose value names a record in the delete question.
    void SetNameField(const std::string &field) { nameField_ = field; }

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
    // A refused add or delete: logged, and told with what the failure means.
    void ReportFailure(const std::string &text);
    std::string Name() const;

    QPointer<TPgDataSource> source_;
    QPointer<QAbstractItemView> grid_;
    std::string nameField_;
    std::array<QToolButton *, 8> buttons_{};
    std::array<std::function<void()>, 8> handlers_;
};
