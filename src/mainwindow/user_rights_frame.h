#pragma once

// The page "Группы пользователей" (sTabSheet7): the groups grid DBGridEh7
// over Users_Group (every group but the administrators') with DBNavigatoor5,
// and the restrictions of the selected group, DBGridEh8 over
// Users_Group_Taboo with DBNavigatoor6. The selected group is the one the
// rights menu hides and opens controls for. The main window places this frame
// on sTabSheet7.

#include <QFrame>

class QTableView;
class DataSetModel;
class TDataModule1;
class TDBNavigatoor;

class TUserGroupsFrame : public QFrame
{
    Q_OBJECT
public:
    TUserGroupsFrame(QWidget *parent, TDataModule1 *dm);

    QTableView *DBGridEh7;
    TDBNavigatoor *DBNavigatoor5;
    QTableView *DBGridEh8;
    TDBNavigatoor *DBNavigatoor6;

private:
    DataSetModel *groups_ = nullptr;
    DataSetModel *taboo_ = nullptr;
};
