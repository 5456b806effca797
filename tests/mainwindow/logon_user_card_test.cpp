/*
 * Edits users through the card frame as a person would, by typing, pressing Enter and
 * double-clicking the picture panel, and then reads the table directly to see what was stored. The
 * frame and the tests share the data module's Users data set: its current row is the user on the
 * card, and its state tells whether an edit is open or posted. Error texts and the picture dialog
 * go through replaceable functions, so no test waits for a window.
 */
#include "logon_fixture.h"
#include "mainwindow/logon.h"
#include "mainwindow/logon_password.h"
#include "mainwindow/user_card_frame.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;

// Puts a card frame on top of the demo database, with a temporary folder as the place for
// pictures.
class LogonUserCard : public LogonDbTest
{
protected:
    void SetUp() override
    {
        LogonDbTest::SetUp();
        // A skip or a fatal failure in the base only returns from its own SetUp, and dm may still
        // be null then, so the frame must not be built.
        if (IsSkipped() || HasFatalFailure())
            return;
        frame = std::make_unique<TUserCardFrame>(nullptr, dm.get(), folder.path());
        frame->ShowError = [this](QWidget *, const QString &t) { errors << t; };
        frame->show();
    }
    void TearDown() override
    {
        // The frame was given a plain pointer to the data module, which the base destroys, so the
        // frame has to go first.
        frame.reset();
        LogonDbTest::TearDown();
    }
    void PressEnter(QLineEdit *box) { QTest::keyClick(box, Qt::Key_Return); }
    std::string Db(const std::string &sql) { return TestDb().Value(sql); }

    TempDir folder;
    std::unique_ptr<TUserCardFrame> frame;
    QStringList errors;
};

TEST_F(LogonUserCard, ANewUserPostedWithEnterIsCurrentAndHisPasswordIsAHash)
{
    TPgDataSet *users = dm->Users;
    EXPECT_EQ(frame->DBGridEh1->model()->columnCount(), 1); // no password column
    EXPECT_FALSE(frame->DBCheckBox1->isVisibleTo(frame.get()));

    // Enter while nothing is edited posts nothing.
    PressEnter(frame->DBEdit1);
    EXPECT_EQ(users->State(), DsState::Browse);

    // Only the group and the name are supplied; the id is read back from the table below.
    ASSERT_TRUE(users->Append());
    ASSERT_TRUE(users->FieldByName("users_group_id").SetValue(2));
    QTest::keyClicks(frame->DBEdit1, "Novy");
    PressEnter(frame->DBEdit1);
    ASSERT_EQ(users->State(), DsState::Browse) << rec.AllLogs();
    const std::string id = Db("select users_id from wms.users where users_name = 'Novy'");
    ASSERT_FALSE(id.empty());
    // The data set has to stand on the new row after the post, or the password typed next would go
    // to another user.
    EXPECT_EQ(users->FieldByName("users_id").AsString(), id);
    EXPECT_EQ(users->FieldByName("users_name").AsString(), "Novy");

    // A typed password is stored as its hash; the box never shows a stored value.
    QTest::keyClicks(frame->DBEdit2, "sekret 1");
    // Typing alone opens the edit; Enter then posts it.
    EXPECT_TRUE(users->Editing());
    PressEnter(frame->DBEdit2);
    EXPECT_EQ(users->State(), DsState::Browse);
    const std::string stored = Db("select users_pass from wms.users where users_id = " + id);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_EQ(MatchUserPassword(stored, "sekret 1"), PasswordMatch::Hashed);
    EXPECT_TRUE(frame->DBEdit2->text().isEmpty());

    // The log-on uses the same data module, so the new user can enter without the tables being
    // opened again.
    TLogon logon(dm.get());
    ASSERT_TRUE(logon.SelectUser("Novy"));
    EXPECT_TRUE(logon.CheckPassword("sekret 1"));
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(LogonUserCard, ShowPasswordTickIsClearedWhenTheRowChanges)
{
    EXPECT_EQ(frame->DBEdit2->echoMode(), QLineEdit::Password);
    frame->sCheckBox1->setChecked(true);
    EXPECT_EQ(frame->DBEdit2->echoMode(), QLineEdit::Normal);
    // The tick must not carry over, or a password typed for the next user would be readable on the
    // screen.
    ASSERT_TRUE(dm->Users->Next());
    EXPECT_FALSE(frame->sCheckBox1->isChecked());
    EXPECT_EQ(frame->DBEdit2->echoMode(), QLineEdit::Password);
}

TEST_F(LogonUserCard, PictureIsSavedUnderTheUsersIdOnlyIntoAnExistingFolder)
{
    const QString source = folder.qpath() + "photo.png";
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(source));
    ASSERT_TRUE(dm->Users->Locate("users_name", "Оператор"));
    QString chosen;
    // The lambda holds chosen by reference, so each assignment below sets the dialog's next
    // answer.
    frame->ChoosePicture = [&](QWidget *) { return chosen; };

    // A cancelled dialog changes nothing.
    frame->sPanel12DblClick();
    EXPECT_TRUE(errors.isEmpty());

    // Without the folder: an error box, the row unchanged.
    chosen = source;
    frame->sPanel12DblClick();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(Db("select users_image_file from wms.users where users_id = 2"), "");
    // The refusal leaves no edit open that a later post could store.
    EXPECT_FALSE(dm->Users->Editing());

    ASSERT_TRUE(QDir().mkpath(folder.qpath() + "Users_Images"));
    // A real double click this time, which also proves that the panel is connected to the handler
    // called directly elsewhere.
    QTest::mouseDClick(frame->sPanel12, Qt::LeftButton);
    // Still the one error from before, so this attempt added none.
    EXPECT_EQ(errors.size(), 1);
    const QString target = folder.qpath() + "Users_Images/user_image_2.png";
    // The name comes from the user's id, not the source's name: user 2 and photo.png give
    // user_image_2.png.
    EXPECT_EQ(frame->Card().PictureFileFor(2, source), target);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(Db("select users_image_file from wms.users where users_id = 2"), target.toStdString());
    EXPECT_EQ(dm->CurrentUserPicture(), target);
    EXPECT_FALSE(frame->Image2->pixmap().isNull());

    // An unreadable picture is refused.
    chosen = folder.qpath() + "missing.png";
    frame->sPanel12DblClick();
    EXPECT_EQ(errors.size(), 2);
    // The refused file leaves the path of the earlier picture in the row.
    EXPECT_EQ(Db("select users_image_file from wms.users where users_id = 2"), target.toStdString());
}
