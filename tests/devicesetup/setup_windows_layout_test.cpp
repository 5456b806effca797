// The set-up windows' layouts as they open on a screen of 1366 x 768: the carrier profile
// editor's number input opens beside the label it changes, and the gripper profile editor
// shows the captions of its speed-change times whole in both halves. Texts are measured in
// their widgets' own fonts, so the checks hold for any font the machine has.
#include "base/prompt.h"
#include "devicesetup/carrier/nu_editor.h"
#include "devicesetup/gripper/zprofile_frame.h"
#include "devicesetup/gripper/zprofile_windows.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// A click on a value label opens its number input beside that label: its frame's left edge
// 48 pixels left of the label, level with the label's top.
TEST(CarrierProfileEditor, TheNumberInputOpensBesideItsLabel)
{
    TNUEditor e; // the carrier defaults in both halves
    e.show();
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e, vexa3::test::WindowWaitMs));
    for (QLabel *label : {e.LabelTempPos, e.LabelSlowF}) {
        SCOPED_TRACE(label->objectName().toStdString());
        TScriptedPrompt prompt;
        QPoint at, expected;
        prompt.Push([&](QDialog &d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d, vexa3::test::WindowWaitMs));
            at = d.frameGeometry().topLeft();
            expected = label->mapToGlobal(QPoint(-48, 0));
            d.hide();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_EQ(prompt.History().size(), 1u);
        EXPECT_EQ(at, expected);
    }
}

// Both halves of the gripper profile editor: each caption of the speed-change times lies
// whole in its label, over its own box, and no caption, box or arrow covers another.
TEST(GripperProfileEditor, TheTimeCaptionsStandWholeInBothHalves)
{
    ASSERT_EQ(QApplication::primaryScreen()->size(), QSize(1366, 768));
    TZUstEdit e;
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e, vexa3::test::WindowWaitMs));
    for (TFrameZProfile *half : {e.FrameZProfileR, e.FrameZProfileL}) {
        SCOPED_TRACE(half->objectName().toStdString());
        std::vector<QWidget *> parts;
        for (const char *name : {"Label1", "Label3", "Label4", "Label5"}) {
            auto *l = half->findChild<QLabel *>(name);
            ASSERT_NE(l, nullptr) << name;
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << l->text().toStdString() << " cut";
            EXPECT_LE(l->fontMetrics().height(), l->contentsRect().height()) << l->text().toStdString();
            EXPECT_TRUE(half->rect().contains(l->geometry())) << l->text().toStdString();
            parts.push_back(l);
        }
        for (QLineEdit *edit : {half->EditStartTemp, half->EditTempTemp, half->EditSlowTemp})
            parts.push_back(edit);
        for (QToolButton *b : half->findChildren<QToolButton *>())
            parts.push_back(b);
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
    }
}
