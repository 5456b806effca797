// The carrier flag dialogs: the list of stops still to create, the wizard's labels and
// the exit speed held to what the controller keeps.
#include "base/small_dialogs.h"
#include "devicesetup/carrier/nflag_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

TEST(CarrierFlagDialogs, StopListWizardAndExitSpeed)
{
    TFormEditNFlag edit;
    edit.AddStop(15);
    edit.AddStop(5);
    edit.AddStop(12);
    edit.AddStop(5);
    ASSERT_EQ(edit.ListBoxFlags->count(), 3);
    EXPECT_EQ(edit.ListBoxFlags->item(0)->text(), "15");
    EXPECT_EQ(edit.ListBoxFlags->item(2)->text(), "12");
    edit.ListBoxFlags->setCurrentRow(2);
    edit.ListBoxFlagsDblClick();
    EXPECT_EQ(edit.EditStop->text(), "12");

    TNosMaster master;
    master.show();
    EXPECT_EQ(master.LabelLoadingArea1->text(), QString::fromUtf8("Носитель у ряда погрузки"));
    EXPECT_FALSE(master.EditLoadingArea2->isVisible());
    master.SetUseLoading2(true);
    EXPECT_EQ(master.LabelLoadingArea1->text(), QString::fromUtf8("Носитель у ряда погрузки 1"));
    EXPECT_TRUE(master.EditLoadingArea2->isVisible());

    TFormNosAdd add;
    add.SetExitSpeed(150);
    EXPECT_EQ(add.GetExitSpeed(), 50.0);
    add.SetExitSpeed(2);
    EXPECT_EQ(add.GetExitSpeed(), 4.0);
    add.SetExitSpeed(25.5);
    EXPECT_EQ(add.GetExitSpeed(), 25.5);
}
