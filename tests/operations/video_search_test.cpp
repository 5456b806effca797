// The video archive: recording names, the search window around an event, the
// folder keys, the player hand-off, and the window over them.
#include "base/ini_file.h"
#include "operations/form_video.h"
#include "operations/video_search.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "support/wait_scale.h"

using vexa3::test::TempDir;

namespace
{
const QDateTime Event(QDate(2014, 10, 23), QTime(12, 30, 45));

// A recording of `camera` that started `offset` seconds from the event.
std::string Recording(const TempDir &dir, int camera, int offset, const char *ext = ".avi")
{
    const QDateTime s = Event.addSecs(offset);
    const QString name = QString::number(camera) + "_" + s.toString("yyyy-MM-dd_HH-mm-ss") + ext;
    QFile f(dir.qpath() + name);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return (dir.qpath() + name).toStdString();
}

TEST(VideoFileTime, ReadsTheFieldsAfterTheFirstUnderscore)
{
    struct Case {
        const char *name;
        bool ok;
        QDateTime t;
    } cases[] = {
        {"1_2014-10-23_12-30-45.avi", true, QDateTime(QDate(2014, 10, 23), QTime(12, 30, 45))},
        {"/some/where/2_2014.10.23 12.30.45", true, QDateTime(QDate(2014, 10, 23), QTime(12, 30, 45))},
        {"12_2015-01-02_03-04-05.mp4", true, QDateTime(QDate(2015, 1, 2), QTime(3, 4, 5))},
        {"1_notes.txt", false, {}},
        {"1_2014-13-23_12-30-45.avi", false, {}},
        {"1_2014-10-23_25-30-45.avi", false, {}},
        {"1_2014-10-23_12-30", false, {}},
        {"2014-10-23_12-30-45", false, {}},
    };
    for (const Case &c : cases) {
        QDateTime t;
        EXPECT_EQ(VideoFileTime(QString::fromLatin1(c.name), t), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(t, c.t) << c.name;
        }
    }
}

TEST(FindVideoFiles, TheWindowExcludesBothEndsAndCountsWholeSeconds)
{
    TempDir dir;
    for (int offset : {-120, -119, 0, 20, 479, 480})
        Recording(dir, 1, offset);
    Recording(dir, 2, 5);                // another camera
    Recording(dir, 12, 5);               // camera 12 is not camera 1
    Recording(dir, 1, 30, "");           // no extension: still a recording
    QFile(dir.qpath() + "1_notes.txt").open(QIODevice::WriteOnly);
    QDir(dir.qpath()).mkdir("1_2014-10-23_12-30-50.avi"); // a folder is not

    const std::vector<VIDEO_FILE> found = FindVideoFiles({dir.path()}, 1, Event, 120, 480);
    std::vector<QString> texts;
    for (const VIDEO_FILE &f : found)
        texts.push_back(VideoEntryText(f));
    const std::vector<QString> expected = {
        QString::fromUtf8("12:28:46    (-119 сек)"), QString::fromUtf8("12:30:45    (0 сек)"),
        QString::fromUtf8("12:31:05    (+ 20 сек)"), QString::fromUtf8("12:31:15    (+ 30 сек)"),
        QString::fromUtf8("12:38:44    (+ 479 сек)")};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(NearestVideo(found), 1);
    // A longer window after the event finds what started 600 s later.
    Recording(dir, 1, 600);
    EXPECT_EQ(FindVideoFiles({dir.path()}, 1, Event, 120, 900).size(), 7u);
    EXPECT_EQ(NearestVideo({}), -1);
}

TEST(FindVideoFiles, EqualDistancesSelectTheFirstListed)
{
    TempDir a, b;
    Recording(b, 1, 10);
    Recording(a, 1, -10);
    const std::vector<VIDEO_FILE> found = FindVideoFiles({a.path(), b.path()}, 1, Event, 120, 480);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[NearestVideo(found)].Offset, -10);
    const std::vector<VIDEO_FILE> other = FindVideoFiles({b.path(), a.path()}, 1, Event, 120, 480);
    EXPECT_EQ(other[NearestVideo(other)].Offset, 10);
}

TEST(VideoSettings, AGapInThePathKeysIsSkippedAndSavingClosesIt)
{
    TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    ini.WriteString("VideoPath", "Path0", "/a");
    ini.WriteString("VideoPath", "Path1", "");
    ini.WriteString("VideoPath", "Path2", "/c");
    ini.WriteString("VideoPath", "Path4", "/after-a-missing-key");
    EXPECT_EQ(LoadVideoPaths(ini), (std::vector<std::string>{"/a", "/c"}));
    SaveVideoPaths(ini, LoadVideoPaths(ini));
    EXPECT_EQ(ini.ReadString("VideoPath", "Path1", "?"), "/c");
    EXPECT_FALSE(ini.ValueExists("VideoPath", "Path2"));
    EXPECT_FALSE(ini.ValueExists("VideoPath", "Path4"));
    const VIDEO_SETTINGS s = LoadVideoSettings(ini);
    EXPECT_FALSE(s.PanelFind);
    EXPECT_EQ(s.SecBefore, 120);
    EXPECT_EQ(s.SecAfter, 480);
    EXPECT_EQ(VideoSecondsFromText("900", 480), 900);
    EXPECT_EQ(VideoSecondsFromText("5000", 480), 480);
    EXPECT_EQ(VideoSecondsFromText("59", 120), 120);
    EXPECT_EQ(VideoSecondsFromText("abc", 120), 120);
}

TEST(OpenVideoFile, OnlyAnExistingRegularFileReachesThePlayer)
{
    TempDir dir;
    const std::string odd = Recording(dir, 1, 0, "; rm -rf ~ $(reboot).avi");
    std::vector<QUrl> opened;
    auto opener = [&](const QUrl &u) {
        opened.push_back(u);
        return true;
    };
    EXPECT_FALSE(OpenVideoFile(dir.path() + "missing.avi", opener));
    EXPECT_FALSE(OpenVideoFile(dir.path(), opener));
    EXPECT_FALSE(OpenVideoFile("/dev/null", opener));
    EXPECT_FALSE(OpenVideoFile("", opener));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(OpenVideoFile(odd, opener));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), odd);
}

class VideoWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        ini->WriteString("VideoPath", "Path0", videos.path());
    }
    std::unique_ptr<TFormVideo> Open()
    {
        auto w = std::make_unique<TFormVideo>(nullptr, ini.get(), [this](const QUrl &u) {
            opened.push_back(u);
            return true;
        });
        w->SetEventTime(Event);
        w->SetCamera(1);
        return w;
    }

    TempDir dir, videos;
    std::unique_ptr<TFastIniFile> ini;
    std::vector<QUrl> opened;
};

TEST_F(VideoWindow, FindsSelectsTheNearestAndPlaysIt)
{
    Recording(videos, 1, -30);
    const std::string near = Recording(videos, 1, 5);
    auto w = Open();
    w->FindVideo();
    ASSERT_EQ(w->ListBox1->count(), 2);
    EXPECT_EQ(w->ListBox1->currentRow(), 1);
    EXPECT_EQ(w->ListBox1->item(0)->text(), QString::fromUtf8("12:30:15    (-30 сек)"));
    EXPECT_EQ(w->StatusBar2[2]->text(), QString::fromUtf8("Видеокамера: 1"));
    EXPECT_EQ(w->StatusBar1[1]->text(), QString::fromUtf8("Время:  12:30:45  23.10.2014"));
    w->ButtonVideoClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), near);
    w->ListBox1->clearSelection();
    w->ButtonVideoClick();
    EXPECT_EQ(opened.size(), 1u);
}

// "Показать" is on only while a recording is selected, so an empty list never
// offers a button that does nothing.
TEST_F(VideoWindow, ShowIsOnOnlyWithARecordingSelected)
{
    auto w = Open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::ScaledMs(20000)));
    w->FindVideo();
    ASSERT_EQ(w->ListBox1->count(), 0);
    EXPECT_FALSE(w->ButtonVideo->isEnabled());
    // The empty list says why it is empty.
    EXPECT_TRUE(w->LabelNoVideo->isVisible());
    EXPECT_EQ(w->LabelNoVideo->text().toStdString(), "В каталогах видеофайлов нет записей этой видеокамеры за это время");
    Recording(videos, 1, 5);
    QTest::mouseClick(w->ButtonFind, Qt::LeftButton);
    ASSERT_EQ(w->ListBox1->count(), 1);
    EXPECT_TRUE(w->ButtonVideo->isEnabled());
    EXPECT_FALSE(w->LabelNoVideo->isVisible());
    QTest::mouseClick(w->ButtonVideo, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
    w->ListBox1->clearSelection();
    EXPECT_FALSE(w->ButtonVideo->isEnabled());
}

// Without any folder of recordings the empty list names the setting that is missing.
TEST_F(VideoWindow, AnEmptyListWithoutFoldersSaysSo)
{
    ini->EraseSection("VideoPath");
    auto w = Open();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    QTest::mouseClick(w->ButtonFind, Qt::LeftButton);
    ASSERT_EQ(w->ListBox1->count(), 0);
    EXPECT_TRUE(w->LabelNoVideo->isVisible());
    EXPECT_EQ(w->LabelNoVideo->text().toStdString(),
              "Каталоги видеофайлов не заданы (Настройка → Каталоги видеофайлов...)");
}

TEST_F(VideoWindow, SecondsAreStoredClampedAndTheSearchRunsAgain)
{
    Recording(videos, 1, 600);
    auto w = Open();
    w->FindVideo();
    EXPECT_EQ(w->ListBox1->count(), 0);
    std::string typed = "900";
    w->AskText = [&](QWidget *, const std::string &caption, const std::string &, std::string &text) {
        EXPECT_EQ(caption, "Поиск после события");
        text = typed;
        return true;
    };
    w->mSecAfterClick();
    EXPECT_EQ(w->SecAfter, 900);
    EXPECT_EQ(ini->ReadInteger("Video", "SecAfter", 0), 900);
    EXPECT_EQ(w->ListBox1->count(), 1);
    typed = "5000";
    w->mSecAfterClick();
    EXPECT_EQ(ini->ReadInteger("Video", "SecAfter", 0), 480);
    EXPECT_EQ(w->ListBox1->count(), 0);
}

TEST_F(VideoWindow, TheFolderChooserRewritesThePathKeys)
{
    TempDir other;
    Recording(other, 1, 1);
    ini->WriteString("VideoPath", "Path1", "");
    ini->WriteString("VideoPath", "Path2", "/nowhere");
    auto w = Open();
    EXPECT_EQ(w->Folders(), (std::vector<std::string>{videos.path(), "/nowhere"}));
    w->ChoosePaths = [&](QWidget *, std::vector<std::string> &paths) {
        TFormSelPath sel;
        sel.SetPaths(paths);
        sel.DirectoryEdit1->setText(other.qpath() + "missing");
        sel.ButtonAddClick(); // a folder that does not exist is not added
        sel.DirectoryEdit1->setText(other.qpath());
        sel.ButtonAddClick();
        sel.ListBox1->setCurrentRow(1);
        sel.OkDialog = [](QWidget *, const std::string &text, const std::string &caption) {
            EXPECT_EQ(text, "Удалить каталог\n/nowhere ?");
            EXPECT_EQ(caption, "Внимание");
            return true;
        };
        sel.pmDeleteClick();
        paths = sel.Paths();
        return true;
    };
    w->mSelVideoPathClick();
    EXPECT_EQ(ini->ReadString("VideoPath", "Path0", ""), videos.path());
    EXPECT_EQ(ini->ReadString("VideoPath", "Path1", ""), other.path());
    EXPECT_FALSE(ini->ValueExists("VideoPath", "Path2"));
    EXPECT_EQ(w->ListBox1->count(), 1);
}

TEST_F(VideoWindow, ThePanelSwitchIsStored)
{
    auto w = Open();
    EXPECT_FALSE(w->PanelFind->isVisibleTo(w.get()));
    w->mShowPanelFind->trigger();
    EXPECT_TRUE(w->PanelFind->isVisibleTo(w.get()));
    EXPECT_TRUE(ini->ReadBool("Video", "PanelFind", false));
}

} // namespace
