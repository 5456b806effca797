#include "mainwindow/skin_manager.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{
void Write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(SkinManager, ReadsColoursInBothFormsAndNeverWritesTheFile)
{
    TempDir dir;
    const QByteArray text = "[Skin]\r\nStyle=Fusion\r\nMainColour=10,20,30\r\nFontColour=#ff0000\r\n"
                            "[Palette]\r\nWindow=#102030\r\nText=bad\r\n";
    Write(dir.qpath() + "Test.skin", text);
    TSkinManager m;
    m.ApplyToApplication = false;
    m.SetSkinDirectory(dir.path());
    ASSERT_TRUE(m.SetSkinName("Test"));
    EXPECT_EQ(m.GlobalColour(), QColor(10, 20, 30));
    EXPECT_EQ(m.FontColour(), QColor(255, 0, 0));
    EXPECT_EQ(m.Data().Palette.color(QPalette::Window), QColor(0x10, 0x20, 0x30));
    QFile f(dir.qpath() + "Test.skin");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}

TEST(SkinManager, AMissingSkinKeepsItsNameAndTheLook)
{
    TempDir dir;
    TSkinManager m;
    m.ApplyToApplication = false;
    m.SetSkinDirectory(dir.path() + "nowhere");
    EXPECT_EQ(m.SkinDirectory(), dir.path() + "nowhere/");
    EXPECT_FALSE(m.SetSkinName("MacMetal"));
    EXPECT_EQ(m.SkinName(), "MacMetal"); // saved back as it was
    EXPECT_FALSE(m.Active());
    EXPECT_FALSE(QFile::exists(dir.qpath() + "nowhere/MacMetal.skin"));
}
