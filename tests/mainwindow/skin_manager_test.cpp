/*
 * Loads skins through the manager and checks both what it reads and how widgets look afterwards.
 * The first two tests use temporary folders and keep the manager off the application, looking only
 * at its own data. The last one applies each shipped skin for real, grabs widgets as images and
 * counts text-coloured pixels before and after disabling them, then resets the application's
 * palette and style sheet.
 */
#include "mainwindow/skin_manager.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{
// The file is closed when the function returns, so the text is on disk before a skin is loaded
// from it.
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
    // One colour is decimal, others are hexadecimal, and "bad" is no colour at all, yet the load
    // must still succeed. The CRLF ends would show up in the byte comparison if the file were
    // rewritten.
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
    // Given without a trailing slash; the getter returns the folder with one.
    m.SetSkinDirectory(dir.path() + "nowhere");
    EXPECT_EQ(m.SkinDirectory(), dir.path() + "nowhere/");
    EXPECT_FALSE(m.SetSkinName("MacMetal"));
    EXPECT_EQ(m.SkinName(), "MacMetal"); // saved back as it was
    EXPECT_FALSE(m.Active());
    EXPECT_FALSE(QFile::exists(dir.qpath() + "nowhere/MacMetal.skin"));
}

namespace
{
// Pixels of the picture in one of the palette's enabled text colours.
int TextPixels(const QImage &image, const QPalette &palette)
{
    int n = 0;
    // Colours are taken from the Active group even for a disabled widget, so both counts look for
    // the same enabled inks.
    const QRgb inks[] = {palette.color(QPalette::Active, QPalette::WindowText).rgb(),
                         palette.color(QPalette::Active, QPalette::Text).rgb(),
                         palette.color(QPalette::Active, QPalette::ButtonText).rgb()};
    // A pixel adds at most one, even when several inks are equal. The alpha bits are forced on to
    // match the opaque inks, and only exact matches count, so blended glyph edges are left out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += std::count(std::begin(inks), std::end(inks), image.pixel(x, y) | 0xff000000u) > 0;
    return n;
}
} // namespace

// Under each skin the program ships, a disabled button, tile, check box and menu item are
// drawn with their text unlike an enabled one's: greyed, not in the text's colour.
TEST(SkinManager, EverySkinDrawsADisabledControlDisabled)
{
    const QString skins = qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/app/Skins/";
    const QStringList files = QDir(skins).entryList({"*.skin"}, QDir::Files);
    // Without this an empty or wrong folder would pass, as the loop would have nothing to check.
    ASSERT_GE(files.size(), 2);
    for (const QString &file : files) {
        const std::string name = QFileInfo(file).completeBaseName().toStdString();
        SCOPED_TRACE(name);
        // ApplyToApplication is not switched off here, because the widgets below must be drawn
        // under the skin.
        TSkinManager m;
        m.SetSkinDirectory(skins.toStdString());
        ASSERT_TRUE(m.SetSkinName(name));
        QPushButton button(QString::fromUtf8("Поехали к флагу"));
        QToolButton tile;
        tile.setText(QString::fromUtf8("Подъёмник"));
        tile.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        QCheckBox box(QString::fromUtf8("Проверка"));
        for (QWidget *c : {static_cast<QWidget *>(&button), static_cast<QWidget *>(&tile), static_cast<QWidget *>(&box)}) {
            c->resize(c->sizeHint());
            const int on = TextPixels(c->grab().toImage(), c->palette());
            c->setEnabled(false);
            const int off = TextPixels(c->grab().toImage(), c->palette());
            EXPECT_GT(on, 0) << c->metaObject()->className();
            // Fewer than half the enabled pixels may remain: with 200 before, 99 passes and 100
            // fails.
            EXPECT_LT(2 * off, on) << c->metaObject()->className() << ": " << off << " of " << on;
        }
        QMenu menu;
        QAction *item = menu.addAction(QString::fromUtf8("Изменить текущий флаг..."));
        // popup returns at once, where exec would block until the menu closed.
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
        const QRect r = menu.actionGeometry(item);
        const int on = TextPixels(menu.grab(r).toImage(), menu.palette());
        item->setEnabled(false);
        const int off = TextPixels(menu.grab(r).toImage(), menu.palette());
        menu.close();
        EXPECT_GT(on, 0);
        EXPECT_LT(2 * off, on) << "the menu item: " << off << " of " << on;
    }
    // Both settings belong to the application and would otherwise carry the last skin into later
    // tests.
    QApplication::setPalette(QPalette());
    qApp->setStyleSheet(QString());
}
