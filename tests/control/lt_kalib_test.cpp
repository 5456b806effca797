/*
 * Drives the calibration window through its own fields and buttons and checks what reaches the
 * bound record, the ini file and the error report. The window keeps a pointer to the record: a
 * close, save or load that is accepted changes it, while a refused one leaves it as it was and
 * reports an error. Most tests share a fixture that replaces error reporting with a list; the last
 * leaves the default in place to see which box the operator gets.
 */
#include "control/lt_kalib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "base/prompt.h"
#include "support/temp_dir.h"

namespace {

class LtKalibWindow : public ::testing::Test {
protected:
    LtKalibWindow()
    {
        LtKalib = new TLtKalib;
        // Collecting the refusals here keeps them from opening a box, and lets a test count them.
        LtKalib->reportError = [this](const QString& text) { errors << text; };
        LtKalib->SetCalibration(&record);
        LtKalib->show();
    }
    // The window goes before the members it refers to, the record and the error list. After an
    // accepted close LtKalib is already null, and deleting null does nothing.
    ~LtKalibWindow() override { delete LtKalib.data(); }

    QLineEdit* Edit(const char* name) { return LtKalib->findChild<QLineEdit*>(name); }
    void Click(const char* name)
    {
        auto* b = LtKalib->findChild<QAbstractButton*>(name);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    LT_CALIB record;
    QStringList errors;
    vexa3::test::TempDir dir;
};

} // namespace

TEST_F(LtKalibWindow, ShowsTheRecordAndWritesItBackOnClose)
{
    EXPECT_EQ(LtKalib->windowTitle(), QStringLiteral("Калибровка лазерного дальномера"));
    EXPECT_TRUE(LtKalib->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Edit("EditPos1")->text(), "36");
    EXPECT_EQ(Edit("EditCode1")->text(), "3195");
    EXPECT_EQ(Edit("EditPos2")->text(), "362");
    EXPECT_EQ(Edit("EditCode2")->text(), "9484");
    Edit("EditCode1")->setText("3000abc");  // the leading digits count
    Edit("EditPos2")->setText("400");
    // An accepted close clears LtKalib, so a second pointer is needed to follow the object to its
    // end.
    QPointer<TLtKalib> window = LtKalib;
    Click("BitBtnClose");
    EXPECT_EQ(record.LtCode1, 3000);
    EXPECT_EQ(record.LtPos2, 400);
    EXPECT_TRUE(LtKalib.isNull());
    // A deferred delete is a posted event, and no event loop runs here to deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());  // freed itself
}

TEST_F(LtKalibWindow, DegenerateCalibrationIsRefused)
{
    // In turn: equal codes, equal positions, a code without digits, and a code beyond 16 bits. Cut
    // to 16 bits, 70000 would become 4464 and pass for a usable code.
    const char* bad[][2] = {{"EditCode2", "3195"}, {"EditPos2", "36"}, {"EditCode1", "x"}, {"EditCode1", "70000"}};
    for (auto& b : bad) {
        LT_CALIB before = record;
        QString old = Edit(b[0])->text();
        Edit(b[0])->setText(b[1]);
        LtKalib->close();
        EXPECT_FALSE(LtKalib.isNull()) << b[0] << " " << b[1];
        EXPECT_TRUE(LtKalib->isVisible());
        EXPECT_EQ(record.LtCode1, before.LtCode1);
        EXPECT_EQ(record.LtPos2, before.LtPos2);
        // Put back so that the next case has just one bad field.
        Edit(b[0])->setText(old);
    }
    EXPECT_EQ(errors.size(), 4);
}

TEST_F(LtKalibWindow, CopyButtonsTakeReadingsOfAtLeast100)
{
    LtKalib->SetLiveReading(99);
    Click("SpeedButtonToLeft");
    EXPECT_EQ(Edit("EditCode1")->text(), "3195");
    LtKalib->SetLiveReading(100);
    Click("SpeedButtonToLeft");
    EXPECT_EQ(Edit("EditCode1")->text(), "100");
    // With no reading the button must leave 9484 alone, not copy the earlier 100.
    LtKalib->SetNoLiveReading();
    Click("SpeedButtonToRight");
    EXPECT_EQ(Edit("EditCode2")->text(), "9484");
    LtKalib->SetLiveReading(5000);
    Click("SpeedButtonToRight");
    EXPECT_EQ(Edit("EditCode2")->text(), "5000");

    LtKalib->HideLiveReading();
    EXPECT_FALSE(LtKalib->findChild<QLabel*>("LabelValue")->isVisible());
    EXPECT_FALSE(LtKalib->findChild<QToolButton*>("SpeedButtonToLeft")->isVisible());
}

TEST_F(LtKalibWindow, SaveAsAndLoad)
{
    const QString path = dir.qpath() + "k.lt";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // This foreign section shows later whether saving replaced the file or added to it.
        old.write("[Other]\r\nA=1\r\n");
    }
    Edit("EditCode1")->setText("1000");
    LtKalib->chooseSaveFile = [&] { return path; };
    LtKalib->SaveAs();
    EXPECT_TRUE(LtKalib->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(record.LtCode1, 1000);
    {
        TFastIniFile f(path.toStdString());
        EXPECT_FALSE(f.SectionExists("Other"));  // a new file, not an addition
        EXPECT_EQ(f.ReadInteger("Lt", "LtCode1", 0), 1000);
        EXPECT_EQ(f.ReadInteger("Lt", "LtPos2", 0), 362);
        // Changes the saved 36 to 10, so that Load has a value that can only come from the file.
        f.WriteInteger("Lt", "LtPos1", 10);
    }
    LtKalib->chooseLoadFile = [&] { return path; };
    LtKalib->Load();
    EXPECT_EQ(record.LtPos1, 10);
    EXPECT_EQ(Edit("EditPos1")->text(), "10");

    {
        TFastIniFile f(path.toStdString());
        // LtCode1 was saved as 1000, so both points now share one code and the whole load is
        // refused.
        f.WriteInteger("Lt", "LtCode2", 1000);  // equal codes
    }
    LtKalib->Load();
    EXPECT_EQ(record.LtCode2, 9484);
    EXPECT_EQ(errors.size(), 1);
}

TEST(LtKalibRefusal, IsToldInTheSystemsOwnBox)
{
    TScriptedPrompt prompt;
    LT_CALIB record;
    // No reportError is set here, so the refusal takes the window's default path.
    auto* window = new TLtKalib;
    QPointer<TLtKalib> guard(window);
    window->SetCalibration(&record);
    window->show();
    // A box of another kind would wait for a person: it is closed here, and counted.
    int foreign = 0;
    QTimer sweep;
    QObject::connect(&sweep, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QMessageBox")) {
                ++foreign;
                w->close();
            }
    });
    // A modal box runs its own event loop, in which this timer still fires; otherwise the click
    // below would not return.
    sweep.start(50);
    // The second point's code made equal to the first's: two points of one code are refused.
    auto* code2 = window->findChild<QLineEdit*>("EditCode2");
    ASSERT_NE(code2, nullptr);
    code2->setFocus();
    // The typed digits must replace 9484, not be added to it.
    code2->selectAll();
    QTest::keyClicks(code2, "3195");
    auto* close = window->findChild<QAbstractButton*>("BitBtnClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(foreign, 0);
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].objectName, "MessageForm");
    EXPECT_EQ(prompt.History()[0].caption, "Ошибка");
    EXPECT_TRUE(prompt.History()[0].text.startsWith("Калибровка не принята"))
        << prompt.History()[0].text.toStdString();
    EXPECT_FALSE(guard.isNull());
    EXPECT_TRUE(window->isVisible()); // the points it refused keep it open
    // A refused close does not free the window, so the test does.
    delete guard.data();
}
