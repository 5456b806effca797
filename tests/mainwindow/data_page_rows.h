#pragma once
// The main window's data pages worked as the operator works them, a row of a table per
// control: the window is shown logged on as the administrator, a page is reached with the
// main buttons and the tabs, and every act is a real press, click or key on the widget the
// operator touches. The effect is read back from the window or with the test's own SQL.
#include "base/prompt.h"
#include "devicesetup/window_rows.h"
#include "main_window_fixture.h"
#include "operations/form_barcode.h"
#include "operations/report_fixture.h"
#include "support/context_menu_input.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace mainwindowtest
{

using devicesetuptest::ControlRow;
using devicesetuptest::Holds;
using devicesetuptest::Steps;

class DataPageRows : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(OpenAsAdministrator());
    }
    // Fatal when the window did not start or the log-on failed.
    void OpenAsAdministrator()
    {
        // Order numbers without the year: they do not depend on the date.
        ASSERT_TRUE(TestDb().Exec(
            "update wms.config set config_val = 'Н-%N' where config_propname = 'OrderTemplate'"));
        const QString reports = rig.dir.qpath() + "Reports/";
        ASSERT_TRUE(QDir().mkpath(reports));
        ASSERT_TRUE(QFile::copy(reporttest::ShippedReports() + "Barcode_1.rpt", reports + "Barcode_1.rpt"));
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        TVexa3Main &w = rig.Open();
        ASSERT_TRUE(w.Started());
        // As a workstation shows it: maximised on its screen.
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }, vexa3::test::ScaledMs(20000)));
        LogOn(w, "Администратор", "admin");
        ASSERT_EQ(w.CurrentUserName, "Администратор");
        ASSERT_TRUE(vexa3::test::FocusBackTo(&w));
    }
    TVexa3Main &W() { return *rig.window; }
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
    // The rows, each once, in their order.
    static void Run(const std::vector<ControlRow> &rows)
    {
        devicesetuptest::RunControlRows(
            rows, [] { return true; }, [](const char *) { return 0; });
    }
    // The effect: the statement's value is that literal.
    std::function<bool(int)> Reads(std::string sql, std::string expected)
    {
        return
            [this, sql, expected](int) {
                const std::string got = Sql(sql);
                EXPECT_EQ(got, expected)
                    << sql << (rig.errors.empty() ? "" : "\nlast box: " + rig.errors.back().Text)
                    << (rig.questions.empty() ? "" : "\nlast question: " + rig.questions.back().Text);
                return got == expected;
            };
    }

    // The act opens the label window: its text and barcode are kept in `label` ("text|barcode"),
    // and the window is closed.
    std::function<void()> Printing(std::function<void()> act)
    {
        return [this, act] {
            label.clear();
            prompt.Push([this](QDialog &d) {
                if (auto *b = qobject_cast<TFBarcode *>(&d))
                    label =
                        b->Label().Memo1.Text.toStdString() + "|" + b->Label().BarCode1.Text.toStdString();
                return int(QDialog::Rejected);
            });
            act();
        };
    }
    std::function<bool(int)> Labelled(std::string expected)
    {
        return [this, expected](int) {
            EXPECT_EQ(label, expected);
            return label == expected && prompt.Pending() == 0;
        };
    }

    // One recorded operation of unit 6 with item 5 in the history of both.
    void RecordAVideoEvent()
    {
        ASSERT_TRUE(TestDb().Exec(
            "insert into wms.video (video_orders_num, video_details_id, video_exes_id, video_details_name, "
            "video_oper, video_pallete_num, video_oper_quantity, video_loading, video_mtime) values ('1/26', "
            "5, 6, "
            "'Ремень SPZ-1250', 'Комплектация', 56, 3, 1, '2026-01-02 10:00:00')"));
    }
    // The act opened the video search: the window the system shows modally was "FormVideo".
    std::function<bool(int)> VideoSearchShown()
    {
        return [this](int) {
            const bool shown = !prompt.History().empty() && prompt.History().back().objectName == "FormVideo";
            EXPECT_TRUE(shown);
            return shown;
        };
    }

    MainRig rig;
    std::string label;
    TScriptedPrompt prompt; // modal windows (labels, the finder, the delete question) answered here
};

// A page just shown is laid out, as it is on screen before anyone can point at it.
inline void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The widget stands where the pointer goes: nothing covers it there.
inline ::testing::AssertionResult Reachable(QWidget *w, QPoint local = QPoint(-1, -1))
{
    if (w == nullptr || !w->isVisible())
        return ::testing::AssertionFailure() << "not shown: " << (w ? w->objectName().toStdString() : "null");
    QWidget *top = w->window();
    QWidget *under = top->childAt(vexa3::test::WindowPlace(w, local));
    if (under != w && !w->isAncestorOf(under))
        return ::testing::AssertionFailure() << w->objectName().toStdString() << " is covered by "
                                             << (under ? under->metaObject()->className() : "nothing");
    return ::testing::AssertionSuccess();
}

// A left click on the widget where the operator sees it.
inline std::function<void()> Click(QWidget *w)
{
    return [w] {
        Settle();
        ASSERT_TRUE(Reachable(w));
        vexa3::test::ClickOn(w, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
}

// The tab of that page clicked in its tab widget.
inline std::function<void()> TabClick(QTabWidget *tabs, QWidget *page)
{
    return [tabs, page] {
        Settle();
        QTabBar *bar = tabs->tabBar();
        const QPoint at = bar->tabRect(tabs->indexOf(page)).center();
        ASSERT_TRUE(Reachable(bar, at));
        vexa3::test::ClickOn(bar, Qt::LeftButton, {}, at);
        ASSERT_EQ(tabs->currentWidget(), page);
    };
}

// The middle of a cell of the grid, scrolled into view as the operator scrolls it.
inline QPoint CellPlace(QTableView *grid, int row, int column)
{
    const QModelIndex i = grid->model()->index(row, column);
    grid->scrollTo(i);
    return grid->visualRect(i).center();
}

// The row of the grid whose cell in that column shows the text (-1 when none).
inline int RowShowing(QTableView *grid, int column, const QString &text)
{
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, column).data().toString() == text)
            return r;
    return -1;
}

// The place of the cell in `column` of the row whose `keyColumn` shows keyText, scrolled into
// view; a failure when no row shows it or something covers it there.
inline ::testing::AssertionResult CellOf(QTableView *grid, int keyColumn, const char *keyText, int column,
                                         QPoint &at)
{
    const int row = RowShowing(grid, keyColumn, QString::fromUtf8(keyText));
    if (row < 0)
        return ::testing::AssertionFailure() << "no row shows " << keyText;
    at = CellPlace(grid, row, column);
    return Reachable(grid->viewport(), at);
}

inline std::function<void()> CellClick(QTableView *grid, int column, const char *text)
{
    return [grid, column, text] {
        Settle();
        QPoint at;
        ASSERT_TRUE(CellOf(grid, column, text, column, at));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    };
}

inline std::function<void()> CellDoubleClick(QTableView *grid, int column, const char *text)
{
    return [grid, column, text] {
        Settle();
        QPoint at;
        ASSERT_TRUE(CellOf(grid, column, text, column, at));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
}

// A click on a column's title.
inline std::function<void()> TitleClick(QTableView *grid, int column)
{
    return [grid, column] {
        Settle();
        QHeaderView *h = grid->horizontalHeader();
        if (grid->model()->rowCount() > 0)
            grid->scrollTo(grid->model()->index(grid->rowAt(0) < 0 ? 0 : grid->rowAt(0), column));
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        ASSERT_TRUE(Reachable(h->viewport(), at));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    };
}

// Keys for the text to the widget: Latin letters, digits and signs by their keys, other
// letters (the test's key table knows no Cyrillic) as key events carrying them.
inline void TypeText(QWidget *to, const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 128)
            QTest::keyClick(to, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The key to the widget that has the focus.
inline void KeyToFocused(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, mods);
}

// A click into the edit, its text selected and typed over, then the key (none: Qt::Key_unknown).
inline std::function<void()> TypeInto(QWidget *edit, QString text, Qt::Key then = Qt::Key_unknown)
{
    return [edit, text, then] {
        Settle();
        ASSERT_TRUE(Reachable(edit));
        vexa3::test::ClickOn(edit, Qt::LeftButton);
        ASSERT_TRUE(QApplication::focusWidget() == edit || edit->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        TypeText(QApplication::focusWidget(), text);
        if (then != Qt::Key_unknown)
            KeyToFocused(then);
    };
}

// The cell in that column of the row whose key column shows keyText clicked, the value typed
// into the editor the first key opens, then the key that ends it (none: Qt::Key_unknown) goes
// to the editor.
inline std::function<void()> TypeInCell(QTableView *grid, int keyColumn, const char *keyText, int column,
                                        QString text, Qt::Key then)
{
    return [=] {
        Settle();
        QPoint at;
        ASSERT_TRUE(CellOf(grid, keyColumn, keyText, column, at));
        const int row = RowShowing(grid, keyColumn, QString::fromUtf8(keyText));
        // A click on the cell already selected opens its editor a double click's time later;
        // the operator's first key comes after that and goes into it.
        const bool selected = grid->selectionModel()->isSelected(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        if (selected) {
            ASSERT_TRUE(QTest::qWaitFor(
                [grid] { return grid->viewport()->isAncestorOf(QApplication::focusWidget()); },
                vexa3::test::ScaledMs(5000)));
        }
        const QString typed = text;
        if (QApplication::focusWidget() == grid)
            TypeText(grid, typed.left(1)); // the first key opens the editor and goes into it
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor != grid && grid->viewport()->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        TypeText(editor, typed);
        if (then != Qt::Key_unknown)
            QTest::keyClick(editor, then);
        QCoreApplication::processEvents(); // the editor hands its value over from the event loop
    };
}

// The look-up box opened with a click on its arrow and the item of that text chosen in its
// list with the arrow keys and Enter; fails when the list did not open.
inline std::function<void()> ArrowClick(QComboBox *box)
{
    return [box] {
        Settle();
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = box->isEditable();
        const QPoint arrow =
            box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box).center();
        ASSERT_TRUE(Reachable(box, arrow));
        vexa3::test::ClickOn(box, Qt::LeftButton, {}, arrow);
        QCoreApplication::processEvents();
    };
}

inline std::function<void()> ChooseInBox(QComboBox *box, const char *text)
{
    return [box, text] {
        Settle();
        ArrowClick(box)();
        if (::testing::Test::HasFatalFailure())
            return;
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, vexa3::test::ScaledMs(2000)));
        const int row = box->findText(QString::fromUtf8(text));
        ASSERT_GE(row, 0) << text;
        QTest::keyClick(list, Qt::Key_Home);
        for (int r = 0; r < row; ++r)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex().row(), row);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, vexa3::test::ScaledMs(2000)));
        QCoreApplication::processEvents();
    };
}

// A right click on the grid's cell showing the text and the menu's item clicked.
inline std::function<void()> CellMenuItem(QTableView *grid, int column, const char *text, const char *item)
{
    return [grid, column, text, item] {
        Settle();
        QPoint at;
        ASSERT_TRUE(CellOf(grid, column, text, column, at));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(vexa3::test::RightClickChoose(grid->viewport(), QString::fromUtf8(item), at));
        ASSERT_TRUE(vexa3::test::FocusBackTo(grid->window()));
    };
}

} // namespace mainwindowtest
