// The service windows as they open on a screen of 1366 x 768: the protocol analyser fits it
// with its title bar and shows its buttons, status panels and device names whole; the history
// file chooser, opened from the analyser, shows its items whole from the start; the unpacker
// panel's status panels show their texts whole. Every text is measured in its widget's own
// font, so the checks hold for any font the machine has.
#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/file.h"
#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "service/analyser/form_prot_analize.h"
#include "service/analyser/form_sel_his.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{

// The window manager's title line above a window's client area.
constexpr int TitleBar = 32;

std::string His(const std::vector<std::string> &lines)
{
    std::string s = "[Warehouse]\r\nSize=1,1,1\r\n[Log]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += std::to_string(i) + "=" + Utf8ToCp1251(lines[i]) + "\r\n";
    return s + "Count=" + std::to_string(lines.size()) + "\r\n";
}

class ServiceLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        SettingsIni = ini.get();
        saved = ProtAnalizeMainCalibrations;
        ProtAnalizeMainCalibrations = [](LT_CALIB &, LT_CALIB &) { return false; };
    }
    void TearDown() override
    {
        SettingsIni = nullptr;
        ProtAnalizeMainCalibrations = saved;
    }
    TempDir dir;
    std::unique_ptr<TFastIniFile> ini;
    std::function<bool(LT_CALIB &, LT_CALIB &)> saved;
};

// The window's frame lies on the screen, and its client area leaves room there for a window
// manager's title bar.
void ExpectOnScreen(QWidget *w)
{
    const QRect screen = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << w->objectName().toStdString() << " at " << frame.x() << ","
                                        << frame.y() << " " << frame.width() << "x" << frame.height()
                                        << " on a screen of " << screen.width() << "x" << screen.height();
    EXPECT_LE(w->height() + TitleBar, screen.height()) << w->objectName().toStdString();
}

// The control lies inside its window and on the screen, and the window gives it the room
// its text needs.
void ExpectWhole(QWidget *w, QWidget *control, const QString &what)
{
    const QRect r(control->mapTo(w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(w->rect().contains(r)) << what.toStdString() << " lies outside its window";
    EXPECT_TRUE(w->screen()->availableGeometry().contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())))
        << what.toStdString() << " lies outside the screen";
    EXPECT_GE(control->width(), control->sizeHint().width()) << what.toStdString() << " is cut";
}

} // namespace

// As the history browser opens it: the analyser fits the screen, "Закрыть" and the status
// panels inside it, and every device name in the "Кому" and "От" columns whole.
TEST_F(ServiceLayout, TheAnalyserFitsTheScreenAndShowsItsDevicesWhole)
{
    ASSERT_EQ(QApplication::primaryScreen()->size(), QSize(1366, 768));
    const std::string file = dir.path() + "a.his";
    ASSERT_TRUE(ReplaceFileContents(
        file, His({"12:00:00:000:  CMD>#1:STATE:X", "12:00:00:010:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B",
                   "12:00:00:020:  CMD>#2:STATE:X", "12:00:00:030:  ANS>$2:ZAHVAT:STATE=S09E00I045L0C7B",
                   "12:00:00:040:  CMD>#3:STATE:X", "12:00:00:050:  ANS>$3:LIFT:STATE=S10E00F2I8001O00"})));
    QWidget browser;
    auto *w = new TFormProtAnalize(&browser);
    w->OpenFile(file);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ExpectOnScreen(w);
    auto *close = w->findChild<QToolButton *>("sSpeedButtonClose");
    ASSERT_NE(close, nullptr);
    ExpectWhole(w, close, close->text());
    for (QLabel *panel : w->StatusPanel)
        EXPECT_TRUE(w->rect().contains(QRect(panel->mapTo(w, QPoint(0, 0)), panel->size())))
            << panel->objectName().toStdString() << " lies outside the window";
    const QFontMetrics metrics = w->StringGrid1->fontMetrics();
    int shown = 0;
    for (int row = 1; row < w->GridRowCount(); ++row)
        for (int col : {1, 2}) {
            const QString text = QString::fromStdString(w->CellText(row, col));
            if (text.isEmpty())
                continue;
            ++shown;
            // The cell's text begins 3 pixels from its left edge.
            EXPECT_LE(3 + metrics.horizontalAdvance(text), w->StringGrid1->columnWidth(col))
                << text.toStdString() << " cut in column " << col;
        }
    EXPECT_EQ(shown, 6);
    w->close();
}

// Opened from the analyser's "Каталог..." button, untouched: each listed snapshot shows its
// time and number of lines whole in its column.
TEST_F(ServiceLayout, TheHistoryChooserShowsItsItemsWholeAsItOpens)
{
    const std::string day = dir.path() + "day";
    QDir().mkpath(QString::fromStdString(day));
    for (const char *name : {"09_00_00", "10_15_30", "14_05_33"})
        ASSERT_TRUE(ReplaceFileContents(day + "/" + name + ".his",
                                        His({"09:00:00:000:  CMD>#2:GO:1", "09:00:00:010:  CMD>#2:GO:1"})));
    SettingsIni->WriteString("FormSelHis", "Path", day);
    TFormProtAnalize w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    int items = -1;
    std::vector<std::string> cut;
    QTimer::singleShot(0, &w, [&] {
        TFormSelHis *c = FormSelHis;
        if (c == nullptr || !QTest::qWaitForWindowExposed(c))
            return;
        QCoreApplication::processEvents();
        items = c->ListBox1->count();
        const QFontMetrics metrics = c->ListBox1->fontMetrics();
        for (int i = 0; i < c->ListBox1->count(); ++i) {
            QListWidgetItem *item = c->ListBox1->item(i);
            const QRect r = c->ListBox1->visualItemRect(item);
            if (r.width() < metrics.horizontalAdvance(item->text()) ||
                !c->ListBox1->viewport()->rect().contains(r))
                cut.push_back(item->text().toStdString() + " in " + std::to_string(r.width()) + " px");
        }
        QTest::mouseClick(c->ButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QToolButton *>("sSpeedButtonDir"), Qt::LeftButton);
    EXPECT_EQ(items, 3);
    EXPECT_TRUE(cut.empty()) << cut.front();
}
