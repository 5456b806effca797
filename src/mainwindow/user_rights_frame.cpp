/*
 * Builds the page of user groups: one grid with its navigator for the groups, and another pair for
 * the restrictions of the selected group. Both grids read their datasets through models, and
 * TabooModel replaces the stored component name with the caption that control has in the window.
 * It looks the control up by name each time a cell is drawn, so the stored name itself is never
 * altered.
 */
#include "mainwindow/user_rights_frame.h"

#include "mainwindow/page_controls.h"
#include "operations/dataset_model.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// The restrictions: the component column shows the control as the operator sees
// it in the window (its caption), the stored name stays what the rights act on.
class TabooModel : public DataSetModel
{
public:
    TabooModel(TPgDataSet *ds, QWidget *window)
        : DataSetModel(ds,
                       {{"users_group_taboo_compcaption", QStringLiteral("Раздел"), false},
                        {"users_group_taboo_compname", QStringLiteral("Компонент"), true}},
                       window),
          window_(window)
    {
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant stored = DataSetModel::data(index, role);
        // Only the displayed text of the component column is translated; other roles, such as the
        // one for editing, still get the stored name.
        if (index.column() != 1 || role != Qt::DisplayRole)
            return stored;
        return CaptionOf(stored.toString());
    }

private:
    QString CaptionOf(const QString &name) const
    {
        // The top window is asked for on each call, because the frame may be placed into the main
        // window after this model is made. The search then covers all of that window's widgets, at
        // any depth.
        QWidget *top = window_ ? window_->window() : nullptr;
        QWidget *w = top && !name.isEmpty() ? top->findChild<QWidget *>(name) : nullptr;
        if (!w)
            return name;
        // A button that shows only a picture is named by its hint, else by its name.
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // simplified() turns line breaks and repeated spaces into single spaces, so a two-line
            // caption "A\nB" reads "A B" in the grid row.
            const QString text = b->text().simplified();
            if (!text.isEmpty())
                return text;
            return b->toolTip().isEmpty() ? name : b->toolTip().simplified();
        }
        // Qt keeps tab pages in an inner stacked widget, so the tab widget is not the direct
        // parent and the loop has to climb. indexOf(w) matches only when w is itself a page, so a
        // control lying on a page does not take that page's title.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p); tabs && tabs->indexOf(w) >= 0)
                return tabs->tabText(tabs->indexOf(w));
        // A widget that is neither a button nor a tab page keeps its stored name.
        return name;
    }
    // Becomes null when the widget is destroyed, and CaptionOf then falls back to the stored name.
    QPointer<QWidget> window_;
};

} // namespace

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

    // Without a data module the grids and navigators are still created and laid out, but they have
    // no model or data source, and groups_ and taboo_ stay null.
    if (dm) {
        groups_ =
            new DataSetModel(dm->Users_Group, {{"users_group_name", QStringLiteral("Группа"), false}}, this);
        // Held as a plain DataSetModel; the captions still appear because data() is virtual.
        taboo_ = new TabooModel(dm->Users_Group_Taboo, this);
        DBGridEh7->setModel(groups_);
        BindTableView(DBGridEh7, groups_);
        DBGridEh8->setModel(taboo_);
        BindTableView(DBGridEh8, taboo_);
        PostOnEnterAndExit(DBGridEh7, dm->Users_Group);
        PostOnEnterAndExit(DBGridEh8, dm->Users_Group_Taboo);
        DBNavigatoor5->SetDataSource(dm->SourceByName("Users_Group_Source"));
        DBNavigatoor6->SetDataSource(dm->SourceByName("Users_Group_Taboo_Source"));
        DBNavigatoor5->SetGrid(DBGridEh7);
        DBNavigatoor6->SetGrid(DBGridEh8);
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
