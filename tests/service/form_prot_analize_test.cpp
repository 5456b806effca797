// The protocol analyser window offscreen: status texts, several files, the filter reload
// that keeps the selection, search, reports asking before they replace a file, the
// calibrations (the main ones at first use, one calibration window per analyser) and
// the history file chooser.
#include "service/analyser/form_prot_analize.h"

#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/file.h"
#include "base/ini_file.h"
#include "base/shape.h"
#include "control/lt_kalib.h"
#include "devicesetup/carrier/nosit_sensors.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/lift/lift_sensors.h"
#include "service/analyser/form_sel_his.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{

std::string His(const std::vector<std::string> &lines)
{
    std::string s = "[Warehouse]\r\nSize=1,1,1\r\n[Log]\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += std::to_string(i) + "=" + Utf8ToCp1251(lines[i]) + "\r\n";
    return s + "Count=" + std::to_string(lines.size()) + "\r\n";
}

class Analyser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = ProtAnalizeMainCalibrations;
        ProtAnalizeMainCalibrations = [this](LT_CALIB &x, LT_CALIB &y) {
            x.CopyCalibration(mainX);
            y.CopyCalibration(mainY);
            return true;
        };
        mainX.SetCalibrationValues(1000, 10, 2000, 110);
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        SettingsIni = ini.get();
        first = dir.path() + "a.his";
        second = dir.path() + "b.his";
        ASSERT_TRUE(ReplaceFileContents(first, His({"12:00:00:000:  CMD>#1:STATE:X",
                                                    "12:00:00:010:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B",
                                                    "12:00:00:020:  CMD>#2:READFLASH:1",
                                                    "12:00:00:030:  ANS>$2:ZAHVAT:STATE=S09E00I045L0C7B"})));
        ASSERT_TRUE(ReplaceFileContents(second, His({"13:00:00:000:  CMD>#3:GO:1"})));
    }
    void TearDown() override
    {
        delete form.data();
        SettingsIni = nullptr;
        ProtAnalizeMainCalibrations = saved;
    }
    TFormProtAnalize &Make()
    {
        form = new TFormProtAnalize;
        return *form;
    }

    TempDir dir;
    std::unique_ptr<TFastIniFile> ini;
    std::function<bool(LT_CALIB &, LT_CALIB &)> saved;
    LT_CALIB mainX, mainY;
    std::string first, second;
    QPointer<TFormProtAnalize> form;
};

} // namespace

TEST_F(Analyser, StatusOfNoFileAMissingFileAndTwoFiles)
{
    TFormProtAnalize &w = Make();
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromUtf8("Нет файлов"));
    EXPECT_TRUE(w.StatusPanel[1]->text().isEmpty());
    EXPECT_EQ(w.GridRowCount(), 2);
    w.OpenFile(dir.path() + "missing.his");
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromStdString("Файл: " + dir.path() + "missing.his"));
    EXPECT_EQ(w.StatusPanel[1]->text(), QString::fromUtf8("Записей: 1"));
    w.ClearFiles();
    w.AddFile(first);
    w.AddFile(second);
    w.LoadFiles();
    EXPECT_EQ(w.StatusPanel[0]->text(), QString::fromUtf8("Файлов: 2"));
    EXPECT_EQ(w.StatusPanel[1]->text(), QString::fromUtf8("Записей: 5"));
    EXPECT_EQ(w.CellText(5, 3), "GO");
    EXPECT_EQ(w.CellText(5, 10), second);
    EXPECT_EQ(w.CellText(1, 10), first);
}

TEST_F(Analyser, TheFilterReloadKeepsTheTimeSelectedAndSearchSkipsTheTimeColumn)
{
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    w.SelectRow(3);
    ASSERT_EQ(w.CellText(3, 0), "12:00:00:020:");
    w.CheckBoxState->click(); // off: the state frames go
    EXPECT_EQ(w.GridRowCount() - 1, 1);
    EXPECT_EQ(w.CellText(w.SelectedRow(), 0), "12:00:00:020:");
    w.CheckBoxState->click();
    EXPECT_EQ(w.GridRowCount() - 1, 4);
    EXPECT_EQ(w.SelectedRow(), 3);

    w.SelectRow(1);
    w.FindText = "READFLASH";
    EXPECT_TRUE(w.FindNext());
    EXPECT_EQ(w.SelectedRow(), 3);
    EXPECT_FALSE(w.FindNext());
    EXPECT_EQ(w.SelectedRow(), 3);
    w.SelectRow(1);
    w.FindText = "12:00:00:030";
    EXPECT_FALSE(w.FindNext()); // the time column is never searched
    w.FindText = "S09E00";
    EXPECT_TRUE(w.FindNext()); // the last row too
    EXPECT_EQ(w.SelectedRow(), 4);
}

TEST_F(Analyser, ReportsProposeTheirOwnNamesAndAskBeforeReplacing)
{
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    QStringList proposed, asked;
    const QString target = QString::fromStdString(dir.path() + "report.csv");
    w.askReportFileName = [&](const QString &name) {
        proposed << name;
        return target;
    };
    bool replace = false;
    w.askYesNo = [&](const QString &q, const QString &) {
        asked << q;
        return q.contains(QString::fromUtf8("Заменить")) ? replace : false;
    };
    w.pmSelAllClick();
    EXPECT_EQ(w.ReportStart, 1);
    EXPECT_EQ(w.ReportEnd, 4);
    w.PopupMenu1Popup();
    EXPECT_TRUE(w.pmZahReport->isEnabled());
    ASSERT_TRUE(w.WriteReport(ProtReport::Gripper));
    EXPECT_EQ(proposed.back(), "ReportZahvat");
    ASSERT_TRUE(ReplaceFileContents(target.toStdString(), "old"));
    EXPECT_FALSE(w.WriteReport(ProtReport::Carrier));
    EXPECT_EQ(proposed.back(), "ReportNosit");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    f.close();
    replace = true;
    EXPECT_TRUE(w.WriteReport(ProtReport::Carrier));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("12:00:00.010;0,000;3195;0;"));
    EXPECT_EQ(QFileInfo(target).dir().entryList(QDir::Files).filter("csv").size(), 1); // no temporary left
    w.ReportStart = 3;
    w.ReportEnd = 2;
    w.PopupMenu1Popup();
    EXPECT_FALSE(w.pmZahReport->isEnabled());
}

TEST_F(Analyser, CalibrationsComeFromTheThreadAtFirstUseAndEachAnalyserHasItsWindow)
{
    TFormProtAnalize &w = Make();
    EXPECT_EQ(w.LtX.LtCode1, 1000);
    EXPECT_EQ(w.LtX.LtPos2, 110);
    w.mLaserMeterNositClick();
    ASSERT_TRUE(w.Kalib);
    TFormProtAnalize other;
    other.mLaserMeterZahvatClick();
    ASSERT_TRUE(other.Kalib);
    EXPECT_NE(w.Kalib.data(), other.Kalib.data());
    EXPECT_TRUE(LtKalib.isNull()); // the set-up windows' calibration window is another
    EXPECT_EQ(w.Kalib->windowTitle(), QString::fromUtf8("Калибровка лазерного дальномера носителя (протокол)"));
    w.Kalib->findChild<QLineEdit *>("EditPos2")->setText("120");
    w.close(); // the calibration window gives its values back, the settings are written
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.isNull(); }, 5000));
    EXPECT_EQ(SettingsIni->ReadInteger("FormProtAnalizeLtX", "LtPos2", 0), 120);
    // From now on the analyser's own values hold, not the main calibration's.
    mainX.SetCalibrationValues(3000, 30, 4000, 130);
    TFormProtAnalize &again = Make();
    EXPECT_EQ(again.LtX.LtCode1, 1000);
    again.mUseMainLaserMetersClick();
    EXPECT_EQ(again.LtX.LtCode1, 3000);
}

TEST_F(Analyser, TheChooserListsSnapshotsWithLogLinesAndReplacesOrExtendsTheFiles)
{
    const std::string day = dir.path() + "day";
    QDir().mkpath(QString::fromStdString(day));
    ASSERT_TRUE(ReplaceFileContents(day + "/14_05_33.his", His({"14:05:33:000:  CMD>#1:GO:1", "x"})));
    ASSERT_TRUE(ReplaceFileContents(day + "/15_00_00.his", His({})));
    ASSERT_TRUE(ReplaceFileContents(day + "/09_00_00.his", His({"09:00:00:000:  CMD>#2:GO:1"})));
    SettingsIni->WriteString("FormSelHis", "Path", day);
    TFormProtAnalize &w = Make();
    w.OpenFile(first);
    w.runChooser = [&](TFormSelHis &c) {
        EXPECT_EQ(c.ListBox1->count(), 2);
        EXPECT_EQ(c.ListBox1->item(0)->text(), "09:00:00  (1)");
        EXPECT_EQ(c.ListBox1->item(1)->text(), "14:05:33  (2)");
        c.ListBox1->item(0)->setSelected(true);
        c.ListBox1->item(1)->setSelected(true);
        c.ListBox1->setCurrentRow(1, QItemSelectionModel::Current);
        c.resize(600, 400);
        c.pmAddFileToEndClick();
        return c.result();
    };
    w.mSelHisClick();
    EXPECT_EQ(w.Files, (std::vector<std::string>{first, day + "/09_00_00.his", day + "/14_05_33.his"}));
    EXPECT_EQ(SettingsIni->ReadString("FormSelHis", "FileName", ""), day + "/14_05_33.his");
    w.runChooser = [](TFormSelHis &c) {
        EXPECT_EQ(c.ListBox1->currentRow(), 1); // the file opened last
        c.reject();
        return c.result();
    };
    w.mSelHisClick();
    EXPECT_EQ(w.Files.size(), 3u); // cancelling changes nothing
}

TEST(AnalyserChooser, FiveColumnsAtSixHundredPixels)
{
    TFormSelHis c;
    c.resize(600, 300);
    c.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.Columns, 5);
}

TEST_F(Analyser, TheHardwarePanelShowsTheSelectedAnswer)
{
    ASSERT_TRUE(ReplaceFileContents(second, His({"ANS>$2:ZAHVAT:STATE=S09E00I045L0000",
                                                 "ANS>$1:NOSIT:STATE=S0AE00I9L0C7B",
                                                 "ANS>$3:LIFT:STATE=S10E00F2I8001O00", "CMD>#1:GO:1"})));
    TFormProtAnalize &w = Make();
    EXPECT_FALSE(w.PanelHardware->isVisibleTo(&w)); // not ticked at first
    w.OpenFile(second);
    const QColor lime(0, 255, 0), grey(128, 128, 128);
    w.SelectRow(1);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetZahvat);
    EXPECT_TRUE(w.FrameZahvatSensors->LabelPos->text().isEmpty()); // code 0: no distance
    EXPECT_EQ(w.FrameZahvatSensors->RightUZCargoSensor->BrushColor(), lime);
    EXPECT_EQ(w.FrameZahvatSensors->LeftUZCargoSensor->BrushColor(), grey);
    w.SelectRow(2);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetNositel);
    // The analyser's own carrier calibration (taken from the main one): 10 + 2195 / 10 cm.
    EXPECT_EQ(w.FrameNositSensors->LabelPos->text(), QString::fromUtf8("229 см"));
    EXPECT_EQ(w.FrameNositSensors->LaserMeterSensor->BrushColor(), lime);
    EXPECT_TRUE(w.NosLabels[0]->styleSheet().contains("255,255,193"));
    EXPECT_TRUE(w.NosLabels[1]->styleSheet().contains("transparent"));
    EXPECT_TRUE(w.NosLabels[1]->styleSheet().contains("color: rgb(128,112,0)")); // readable on light grey
    w.SelectRow(3);
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetLift);
    EXPECT_EQ(w.FrameLiftSensors->LampsOfBit(15).front()->BrushColor(), lime);
    EXPECT_EQ(w.FrameLiftSensors->LampsOfBit(1).front()->BrushColor(), grey);
    w.SelectRow(4); // a command row changes no page
    EXPECT_EQ(w.PageControlHardware->currentWidget(), w.TabSheetLift);
    w.mHardvarePanel->trigger();
    EXPECT_TRUE(w.PanelHardware->isVisibleTo(&w));
}
