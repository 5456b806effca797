/*
 * Checks that connection settings typed as text are taken whole or refused whole, first through
 * ApplyDbSetup and then through the dialog's OK button. Each test starts from stored settings and
 * matching input, then alters a few fields, so a reported change can come only from those. Numbers
 * below their range are replaced, while unreadable text or a port above 16 bits rejects the entire
 * input.
 */
#include "operations/form_db_setup.h"
#include "support/db_report_recorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{

DB_SETTINGS Stored()
{
    DB_SETTINGS s;
    s.Host = "db.local";
    s.Port = 5432;
    s.DatabaseName = "VEXA";
    s.UserName = "vexa3";
    s.UserPassword = "pw";
    s.ConnectionTimeout = 5;
    s.CommandTimeout = 5000;
    return s;
}

// Has to match Stored() field for field, or the no-change cases would report a change.
DbSetupInput Same()
{
    return {"db.local", "5432", "VEXA", "vexa3", "pw", "5", "5000"};
}

} // namespace

TEST(DbSetup, NumbersAreReplacedByTheirRules)
{
    struct Case {
        const char *port, *conn, *cmd;
        uint16_t wantPort;
        int wantConn, wantCmd;
        // The empty port becomes 5432, which is already stored, so that row expects false.
        bool changed;
    } cases[] = {
        {"5432", "5", "5000", 5432, 5, 5000, false},
        {"", "5", "5000", 5432, 5, 5000, false}, // nothing typed: the default
        {"0", "0", "50", 5432, 1, 100, true},
        {" 6543 ", "-3", "99", 6543, 1, 100, true},
        {"65535", "30", "100", 65535, 30, 100, true},
    };
    for (const auto &c : cases) {
        DB_SETTINGS s = Stored();
        DbSetupInput in = Same();
        in.Port = c.port;
        in.ConnectionTimeout = c.conn;
        in.CommandTimeout = c.cmd;
        // Starts as the opposite of the expected outcome, so the call itself has to set it.
        bool accepted = false;
        EXPECT_EQ(ApplyDbSetup(s, in, accepted), c.changed) << c.port;
        EXPECT_TRUE(accepted);
        EXPECT_EQ(s.Port, c.wantPort) << c.port;
        EXPECT_EQ(s.ConnectionTimeout, c.wantConn) << c.conn;
        EXPECT_EQ(s.CommandTimeout, c.wantCmd) << c.cmd;
    }
}

TEST(DbSetup, TextWhereANumberBelongsIsRefusedByName)
{
    struct Case {
        const char *port, *conn, *cmd, *names;
    } cases[] = {
        {"абв-1", "5", "5000", "Порт"},
        {" 6543x", "5", "5000", "Порт"},
        {"5432", "пять", "5000", "Таймаут подключения"},
        {"5432", "5", "5 000", "Таймаут команды"},
    };
    for (const auto &c : cases) {
        DB_SETTINGS s = Stored();
        DbSetupInput in = Same();
        // A valid new host beside one bad number would show up in s.Host if fields were stored
        // before all were checked.
        in.Host = "other";
        in.Port = c.port;
        in.ConnectionTimeout = c.conn;
        in.CommandTimeout = c.cmd;
        bool accepted = true;
        std::string refusal;
        EXPECT_FALSE(ApplyDbSetup(s, in, accepted, &refusal)) << c.port;
        EXPECT_FALSE(accepted);
        EXPECT_EQ(refusal.rfind(c.names, 0), 0u) << refusal;
        EXPECT_EQ(s.Host, "db.local"); // nothing taken
    }
}

TEST(DbSetup, PortAbove16BitsIsRefusedNotWrapped)
{
    DB_SETTINGS s = Stored();
    DbSetupInput in = Same();
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a plausible port.
    in.Port = "70000";
    in.Host = "other";
    bool accepted = true;
    EXPECT_FALSE(ApplyDbSetup(s, in, accepted));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(s.Port, 5432);
    EXPECT_EQ(s.Host, "db.local");
}

TEST(DbSetup, TextsAreCutTo63Characters)
{
    DB_SETTINGS s = Stored();
    DbSetupInput in = Same();
    in.Host = QString(70, QChar(0x0436)); // 70 Cyrillic letters, two bytes each in UTF-8
    bool accepted;
    EXPECT_TRUE(ApplyDbSetup(s, in, accepted));
    // The limit counts characters, not bytes: 63 of these letters take 126 bytes.
    EXPECT_EQ(QString::fromStdString(s.Host), QString(63, QChar(0x0436)));
}

TEST(DbSetupWindow, OkWithoutChangesLeavesChangedFalse)
{
    DB_SETTINGS s = Stored();
    TFormDbSetup w(s);
    EXPECT_EQ(w.windowTitle(), "Настройка подключения к базам данных");
    EXPECT_EQ(w.EditUserPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.EditPort->text(), "5432");
    QTest::mouseClick(w.findChild<QPushButton *>("ButtonOK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.Changed);
}

TEST(DbSetupWindow, BadPortKeepsTheWindowOpenWithABox)
{
    DbReportRecorder rec;
    DB_SETTINGS s = Stored();
    TFormDbSetup w(s);
    // Needed for the isVisible() check, which is false for a window never shown.
    w.show();
    w.EditPort->setText("70000");
    w.EditHost->setText("new-host");
    QTest::mouseClick(w.findChild<QPushButton *>("ButtonOK"), Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(s.Host, "db.local");
    // The host typed before the refusal is still in its field, so correcting the port alone lets
    // the second OK store both.
    w.EditPort->setText("5433");
    QTest::mouseClick(w.findChild<QPushButton *>("ButtonOK"), Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.Changed);
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.Host, "new-host");
}
