#include "mainwindow/user_rights_frame.h"

#include "mainwindow/page_controls.h"
#include "operations/dataset_model.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TUserGroupsFrame::TUserGroupsFrame(QWidget *parent, TDataModule1 *dm) : QFrame(parent)
{
    setObjectName("UserGroupsFrame");
    DBGridEh7 = new QTableView(this);
    DBGridEh7->setObjectName("DBGridEh7");
    DBNavigatoor5 = new TDBNavigatoor(this);
    DBNavigatoor5->setObjectName("DBNavigatoor5");
    DBGridEh8 = new QTableView(this);
    DBGridEh8->setObjectName("DBGridEh8");
    DBNavigatoor6 = new TDBNavigatoor(this);
    DBNavigatoor6->setObjectName("DBNavigatoor6");
    DBNavigatoor6->Button(5)->setToolTip(QStringLiteral("Добавить запрещенный раздел"));
    DBNavigatoor6->Button(6)->setToolTip(QStringLiteral("Удалить запрещенный раздел"));
    DBNavigatoor6->Button(7)->setToolTip(QStringLiteral("Подтвердить изменение запрещенного раздела"));
    DBNavigatoor6->Button(8)->setToolTip(QStringLiteral("Обновить данные по запрещенному разделу"));

    if (dm) {
        groups_ =
            new DataSetModel(dm->Users_Group, {{"users_group_name", QStringLiteral("Группа"), false}}, this);
        // The caption and the component's name, as the rights menu stored them.
        taboo_ = new DataSetModel(dm->Users_Group_Taboo,
                                  {{"users_group_taboo_compcaption", QStringLiteral("Раздел"), false},
                                   {"users_group_taboo_compname", QStringLiteral("Компонент"), false}},
                                  this);
        DBGridEh7->setModel(groups_);
        BindTableView(DBGridEh7, groups_);
        DBGridEh8->setModel(taboo_);
        BindTableView(DBGridEh8, taboo_);
        PostOnEnterAndExit(DBGridEh7, dm->Users_Group);
        PostOnEnterAndExit(DBGridEh8, dm->Users_Group_Taboo);
        DBNavigatoor5->SetDataSource(dm->SourceByName("Users_Group_Source"));
        DBNavigatoor6->SetDataSource(dm->SourceByName("Users_Group_Taboo_Source"));
    }

    auto *left = new QVBoxLayout;
    left->addWidget(DBNavigatoor5);
    left->addWidget(DBGridEh7);
    auto *right = new QVBoxLayout;
    right->addWidget(DBNavigatoor6);
    right->addWidget(DBGridEh8);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right, 2);
}
