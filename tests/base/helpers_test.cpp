/*
 * Checks helpers for number and list texts, file name templates, gradients, the clipboard, owner
 * lookup, window placement, the data folder and grid export. The text tests run tables of inputs
 * and expected results. PlacementTest opens a settings file in a temporary folder before a test
 * and closes it afterwards, so its tests can use the global SettingsIni in between. GridExportTest
 * puts lambdas in place of the dialogs and the shell handler; they record what they were asked and
 * answer from the fixture's fields, which a test sets before it exports.
 */
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "platform/shell_open.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace
{

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(NumberTexts, AnsiToInt)
{
    // Leading blanks, a sign and then digits are read up to the first other character, so 0x1A
    // gives 0 and a blank after the sign ends the number. Values out of range stop at the limit:
    // 2147483648 is one above INT_MAX and becomes INT_MAX.
    struct {
        const char *text;
        int value;
    } cases[] = {{"42abc", 42},
                 {" -7", -7},
                 {"abc", 0},
                 {"", 0},
                 {"\t+15x", 15},
                 {"- 5", 0},
                 {"2147483648", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"0x1A", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(AnsiToInt(c.text), c.value) << c.text;
}

TEST(NumberTexts, StrToFloatAnySep)
{
    // Comma and point both work as the separator, and a second one ends the number: 3.7,5 is 3.7.
    // The last case has 128 characters, of which 127 are read, so 126 zeros and the 1 remain and
    // the 2 is dropped.
    struct {
        std::string text;
        double value;
    } cases[] = {{"3,75", 3.75}, {"3.7,5", 3.7}, {"12.5", 12.5},  {"1.234,5", 1.234},
                 {"abc", 0.0},   {"", 0.0},      {" -2,5", -2.5}, {std::string(126, '0') + "12", 1.0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatAnySep(c.text), c.value) << c.text;
    // Only the first 127 characters count.
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(std::string(200, '1')), std::stod(std::string(127, '1')));
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(static_cast<const char *>(nullptr)), 0.0);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep("7,25"), 7.25);
}

TEST(NumberTexts, DisplayFormsUseCommaWithoutGroups)
{
    EXPECT_EQ(FloatToStrHundredths(1.5), "1,50");
    EXPECT_EQ(FloatToStrHundredths(1234.5), "1234,50");
    EXPECT_EQ(FloatToStrTenths(100.0), "100,0");
    EXPECT_EQ(FloatToStrTenths(-0.26), "-0,3");
    EXPECT_EQ(FloatToTextC(2.5), "2.500000");
}

TEST(NumberTexts, DisplayFormsRoundHalvesAwayFromZeroAndShowNoNegativeZero)
{
    // Halves are judged by the decimal text and not the binary value: 1.005 is stored slightly
    // below that, yet must show as 1,01. A value that rounds to zero loses its minus, as -0.04
    // does in tenths. 1e20 does not fit a 64-bit integer, so scaling through one would break that
    // case.
    struct {
        double value;
        const char *hundredths, *tenths;
    } cases[] = {
        {0.125, "0,13", "0,1"},   {1.005, "1,01", "1,0"},     {2.675, "2,68", "2,7"},
        {-0.125, "-0,13", "-0,1"}, {-0.001, "0,00", "0,0"},    {-0.04, "-0,04", "0,0"},
        {-0.0, "0,00", "0,0"},     {9.995, "10,00", "10,0"},   {0.05, "0,05", "0,1"},
        {0.25, "0,25", "0,3"},     {-99.96, "-99,96", "-100,0"}, {0.0, "0,00", "0,0"},
        {1e20, "100000000000000000000,00", "100000000000000000000,0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FloatToStrHundredths(c.value), c.hundredths) << c.value;
        EXPECT_EQ(FloatToStrTenths(c.value), c.tenths) << c.value;
    }
}

TEST(NumberTexts, DotToCommaAndGetListInt)
{
    struct {
        std::string in, out;
    } dots[] = {{"12.", "12,"}, {"1.2.3", "1,2.3"}, {"12", "12"}, {"", ""}};
    for (auto &d : dots) {
        std::string s = d.in;
        EXPECT_EQ(DotToComma(s), d.out);
        EXPECT_EQ(s, d.out);
    }
    struct {
        const char *list;
        int index;
        bool ok;
        int value;
    } lists[] = {{"5,7,9", 1, true, 7},    {"5,7,9", 3, false, 0}, {"5,", 1, false, 0}, {"5,,9", 1, true, 0},
                 {"5,-3x,9", 1, true, -3}, {"", 0, false, 0},      {"5", -1, false, 0}};
    for (const auto &l : lists) {
        // No case expects 99, so the 0 after a failed call shows that the output is reset. Indexes
        // count from 0. In 5,,9 the empty item 1 exists and reads as 0, while the trailing comma
        // in 5, adds no item.
        int v = 99;
        EXPECT_EQ(GetListInt(l.list, l.index, v), l.ok) << l.list << " " << l.index;
        EXPECT_EQ(v, l.value) << l.list << " " << l.index;
    }
}

TEST(ExpandFileTemplate, DateFieldsFromInjectedDay)
{
    // A fixed day keeps the result independent of the date of the run. Just the first %N is
    // replaced, and unknown marks such as %x and %% stay as they are.
    const QDate day(2014, 4, 3);
    EXPECT_EQ(ExpandFileTemplate("%N-%d.%m.%Y", 17, day), "17-03.04.2014");
    EXPECT_EQ(ExpandFileTemplate("%N%N", 5, day), "5%N");
    EXPECT_EQ(ExpandFileTemplate("%y", 0, day), "14");
    EXPECT_EQ(ExpandFileTemplate("a%xb%%", 1, day), "a%xb%%");
}

TEST(FillGradient, RowsDarkenByThreeDownToBlack)
{
    QImage image(10, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter p(&image);
        // Row y gets 255 - 3y: row 1 is 252, row 84 is 3, row 85 reaches 0 and the rows below stay
        // there. The inner block ends the painter before the pixels are read.
        FillGradient(p, QRect(0, 0, 10, 100), Qt::white);
    }
    EXPECT_EQ(image.pixelColor(5, 0), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(0, 1), QColor(252, 252, 252));
    EXPECT_EQ(image.pixelColor(9, 84), QColor(3, 3, 3));
    for (int y = 85; y < 100; ++y)
        EXPECT_EQ(image.pixelColor(3, y), QColor(0, 0, 0)) << y;

    image.fill(Qt::red);
    {
        QPainter p(&image);
        // The wide form drops by 3 after two rows: in red, rows 0 and 1 keep 10, rows 2 and 3 have
        // 7, and row 4 has 4. Row 5 lies outside the rectangle and must keep the old fill.
        FillGradientWide(p, QRect(0, 0, 10, 5), QColor(10, 20, 30));
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(0, 1), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(0, 2), QColor(7, 17, 27));
    EXPECT_EQ(image.pixelColor(0, 4), QColor(4, 14, 24));
    EXPECT_EQ(image.pixelColor(0, 5), QColor(Qt::red));
}

TEST(Clipboard, CyrillicTextComesBack)
{
    ASSERT_TRUE(CopyTextToClipboard("Поддон №5"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Поддон №5"));
}

TEST(GetOwnerForm, WalksUpToTheWindow)
{
    QDialog form;
    auto *inner = new QWidget(&form);
    auto *button = new QPushButton(inner);
    // A plain QObject inside a button, so the walk has to pass through objects that are not
    // widgets. Declared after form, it is destroyed first and leaves its parent before form
    // deletes the button.
    QObject plain(button);
    EXPECT_EQ(GetOwnerForm(button), &form);
    EXPECT_EQ(GetOwnerForm(&plain), &form);
    EXPECT_EQ(GetOwnerForm(&form), &form);
    QObject orphan;
    EXPECT_EQ(GetOwnerForm(&orphan), nullptr);
    EXPECT_EQ(GetOwnerForm(nullptr), nullptr);
}

// ---- window placement ----

class PlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder must be set first, because OpenSettingsFile places the file inside it.
        DataFolder = dir_.path();
        OpenSettingsFile("Vexa.ini");
    }
    void TearDown() override { CloseSettingsFile(); }
    vexa3::test::TempDir dir_;
};

TEST_F(PlacementTest, RoundTripDoesNotCreep)
{
    QDialog form;
    form.setObjectName("FormErrAdd");
    form.move(120, 80);
    form.resize(400, 300);
    form.show();
    SaveFormPosition(&form);
    EXPECT_EQ(SettingsIni->ReadInteger("FormErrAdd", "Width", 0), 400);
    EXPECT_TRUE(SettingsIni->Modified());
    // If saving and restoring measured the position differently, for example with and without the
    // frame, the window would shift a little further with each round.
    for (int round = 0; round < 3; ++round) {
        QDialog again;
        again.setObjectName("FormErrAdd");
        again.resize(50, 50);
        RestoreFormPosition(&again);
        again.show();
        SaveFormPosition(&again);
    }
    EXPECT_EQ(SettingsIni->ReadInteger("FormErrAdd", "Left", 0), form.x());
    EXPECT_EQ(SettingsIni->ReadInteger("FormErrAdd", "Top", 0), form.y());
    EXPECT_EQ(SettingsIni->ReadInteger("FormErrAdd", "Width", 0), 400);
    EXPECT_EQ(SettingsIni->ReadInteger("FormErrAdd", "Height", 0), 300);
}

TEST_F(PlacementTest, RestoreNeedsTheSectionWithLeft)
{
    // FormA has no section and FormB has one without Left; both must keep their size, although
    // FormB has a stored Width.
    SettingsIni->WriteInteger("FormB", "Width", 555);
    QDialog a, b;
    a.setObjectName("FormA");
    b.setObjectName("FormB");
    a.resize(200, 100);
    b.resize(200, 100);
    RestoreFormPosition(&a);
    RestoreFormPosition(&b);
    EXPECT_EQ(a.size(), QSize(200, 100));
    EXPECT_EQ(b.size(), QSize(200, 100));

    SettingsIni->WriteInteger("FormB", "Left", 10);
    RestoreFormPosition(&b); // Top and Height fall back to the current values
    EXPECT_EQ(b.size(), QSize(555, 100));
}

TEST_F(PlacementTest, GridColumnsByOwnerName)
{
    QDialog form;
    form.setObjectName("FormOrders");
    auto *grid = new QTableWidget(2, 3, &form);
    grid->setObjectName("StringGrid1");
    grid->setColumnWidth(2, 77);
    *SettingsIni << grid;
    // The section is the owner window's name, and the key counts columns from 1, so column index 2
    // is col3.
    EXPECT_EQ(SettingsIni->ReadInteger("FormOrders", "StringGrid1_col3", 0), 77);

    SettingsIni->WriteInteger("FormOrders", "StringGrid1_col1", 55);
    grid->setColumnWidth(2, 10);
    *SettingsIni >> grid;
    EXPECT_EQ(grid->columnWidth(0), 55);
    EXPECT_EQ(grid->columnWidth(2), 77);
}

TEST_F(PlacementTest, SettingsFileSavedAtClose)
{
    SettingsIni->WriteString("Setup", "Name", "Склад");
    CloseSettingsFile();
    EXPECT_EQ(SettingsIni, nullptr);
    EXPECT_EQ(ReadBytes(dir_.path() + "Vexa.ini"), "[Setup]\r\nName=\xD1\xEA\xEB\xE0\xE4\r\n");
    CloseSettingsFile(); // closing twice is harmless
    OpenSettingsFile("");
    EXPECT_EQ(SettingsIni->FileName(), dir_.path() + GetExeBaseName() + ".ini");
}

// ---- data folder ----

TEST(DataFolder, OverrideMachineExeAndUserInTurn)
{
    vexa3::test::TempDir dir;
    const std::string blocked = dir.path() + "file"; // a file, so nothing can be made below it
    std::ofstream(blocked) << "x";
    ::mkdir((dir.path() + "exe").c_str(), 0755);

    DataFolderPlaces places;
    // The places are tried in turn: the override as given, a named folder under the machine root,
    // the executable's folder without a name added, and last a named folder under the user's root.
    // The override and user folders do not exist yet and are made by the call.
    places.overrideFolder = dir.path() + "over";
    places.machineRoot = dir.path() + "lib";
    places.exeFolder = dir.path() + "exe";
    places.exeBaseName = "app";
    places.userRoot = dir.path() + "home/.local/share";
    EXPECT_EQ(GetDataFolder("Vexa3", places), dir.path() + "over/");
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path() + "over")).exists());

    places.overrideFolder.clear();
    EXPECT_EQ(GetDataFolder("Vexa3", places), dir.path() + "lib/Vexa3/");
    EXPECT_EQ(GetDataFolder("", places), dir.path() + "lib/app/");

    // A path below a regular file cannot be created even by root, which makes this place fail
    // dependably and lets the executable's folder take over.
    places.machineRoot = blocked;
    EXPECT_EQ(GetDataFolder("Vexa3", places), dir.path() + "exe/");

    places.exeFolder = blocked + "/bin";
    EXPECT_EQ(GetDataFolder("Vexa3", places), dir.path() + "home/.local/share/Vexa3/");
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path() + "home/.local/share/Vexa3")).exists());
}

TEST(DataFolder, EnvironmentNamesTheFolder)
{
    vexa3::test::TempDir dir;
    qputenv("VEXA3_DATA_DIR", QByteArray::fromStdString(dir.path() + "data"));
    EXPECT_EQ(GetDataFolder("Vexa3"), dir.path() + "data/");
    // The variable belongs to the whole process and would otherwise still be set for later tests.
    qunsetenv("VEXA3_DATA_DIR");
}

// ---- grid export ----

class GridExportTest : public ::testing::Test
{
protected:
    GridExportTest() : model_(2, 3)
    {
        model_.setHorizontalHeaderLabels({"Код", "Вес", "Дата"});
        const char *cells[2][3] = {{"12.5", "a;b", "03.04.2014"}, {"say \"hi\"", "line\nbreak", "-7."}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                model_.setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
        view_.setModel(&model_);
        // The lambdas hold this, so they must not be called after the fixture is gone. An empty
        // fileName_ plays a cancelled file dialog.
        ui_.askFileName = [this](QWidget *, const QString &title, const QString &, const QString &suffix) {
            asked_ = title + "|" + suffix;
            return fileName_;
        };
        ui_.askYesNo = [this](QWidget *, const QString &, const QString &caption) {
            caption_ = caption;
            return answer_;
        };
        ui_.showError = [this](QWidget *, const QString &text) { error_ = text; };
        // The handler is shared beyond this fixture. Replacing it records the URL instead of
        // opening it, and the destructor puts the old one back.
        previous_ = SetShellOpenHandler([this](const QUrl &url) {
            opened_ = url;
            return true;
        });
    }
    ~GridExportTest() override { SetShellOpenHandler(previous_); }

    // setModel does not take ownership; declared before the view, the model is destroyed after it.
    QStandardItemModel model_;
    QTableView view_;
    GridExportUi ui_;
    ShellOpenHandler previous_;
    vexa3::test::TempDir dir_;
    QString fileName_, asked_, caption_, error_;
    bool answer_ = true;
    QUrl opened_;
};

TEST_F(GridExportTest, CellRules)
{
    // A point becomes a comma in a plain number, while dates, texts with several points and v1.2
    // are left alone. A cell with the separator, a quote or a line break is put in quotes, with
    // inner quotes doubled.
    struct {
        const char *in, *out;
    } cases[] = {{"12.5", "12,5"},         {"-0.25", "-0,25"},
                 {"12.", "12,"},           {"03.04.2014", "03.04.2014"},
                 {"10.0.0.1", "10.0.0.1"}, {"v1.2", "v1.2"},
                 {"a;b", "\"a;b\""},       {"x\"y", "\"x\"\"y\""},
                 {"a\r\nb", "\"a\r\nb\""}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(GridExportCell(QString::fromUtf8(c.in), u';'), QString::fromUtf8(c.out)) << c.in;
    // Quoting depends on the separator in use: a semicolon needs none in a tab file.
    EXPECT_EQ(GridExportCell("a;b", u'\t'), "a;b");
    EXPECT_EQ(GridExportCell("a\tb", u'\t'), "\"a\tb\"");
}

TEST_F(GridExportTest, CsvIsQuotedCp1251AndOpened)
{
    fileName_ = dir_.qpath() + "out.csv";
    EXPECT_TRUE(ExportGridToFile(nullptr, &view_, true, ui_));
    EXPECT_EQ(asked_, QStringLiteral("Экспорт данных в CSV файл|csv"));
    EXPECT_EQ(ReadBytes(fileName_.toStdString()), "\xCA\xEE\xE4;\xC2\xE5\xF1;\xC4\xE0\xF2\xE0\r\n"
                                                  "12,5;\"a;b\";03.04.2014\r\n"
                                                  "\"say \"\"hi\"\"\";\"line\nbreak\";-7,\r\n");
    EXPECT_EQ(caption_, fileName_);
    EXPECT_EQ(opened_, QUrl::fromLocalFile(fileName_));
}

TEST_F(GridExportTest, TextWithTabsAndNoOpenOnNo)
{
    fileName_ = dir_.qpath() + "out.txt";
    answer_ = false;
    view_.horizontalHeader()->hide();
    // False means here that the file was not opened; it has been written all the same. With the
    // header hidden, no title row comes out.
    EXPECT_FALSE(ExportGridToFile(nullptr, &view_, false, ui_));
    EXPECT_EQ(asked_, QStringLiteral("Экспорт данных в текстовый файл|txt"));
    EXPECT_EQ(ReadBytes(fileName_.toStdString()),
              "12,5\ta;b\t03.04.2014\r\n\"say \"\"hi\"\"\"\t\"line\nbreak\"\t-7,\r\n");
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(GridExportTest, CancelWritesNothingAndFailureIsReported)
{
    fileName_.clear();
    EXPECT_FALSE(ExportGridToFile(nullptr, &view_, true, ui_));
    EXPECT_TRUE(caption_.isEmpty());

    // The folder is missing, so the write fails and the question about opening must not follow.
    fileName_ = dir_.qpath() + "missing/out.csv";
    EXPECT_FALSE(ExportGridToFile(nullptr, &view_, true, ui_));
    EXPECT_TRUE(error_.startsWith(QStringLiteral("Не удалось записать файл"))) << error_.toStdString();
    EXPECT_TRUE(caption_.isEmpty());
}

TEST_F(GridExportTest, TheSystemsOwnBoxesAskAndReport)
{
    // The shipped questions are the system's yes/no and message boxes, so a prompt
    // (or the operator terminal's rules) answers them like every other box.
    GridExportUi real = DefaultGridExportUi();
    ui_.askYesNo = real.askYesNo;
    ui_.showError = real.showError;
    TScriptedPrompt prompt;
    prompt.PushClick("sBitBtnOk");
    fileName_ = dir_.qpath() + "out.csv";
    EXPECT_TRUE(ExportGridToFile(nullptr, &view_, true, ui_));
    prompt.PushResult(QDialog::Accepted);
    fileName_ = dir_.qpath() + "missing/out.csv";
    EXPECT_FALSE(ExportGridToFile(nullptr, &view_, true, ui_));
    ASSERT_EQ(prompt.History().size(), 2u);
    EXPECT_EQ(prompt.History()[0].objectName, "FOkDialog");
    EXPECT_EQ(prompt.History()[0].caption, QFileInfo(dir_.qpath() + "out.csv").absoluteFilePath());
    EXPECT_EQ(prompt.History()[1].objectName, "MessageForm");
    EXPECT_TRUE(prompt.History()[1].text.startsWith(QStringLiteral("Не удалось записать файл")));
}

TEST_F(GridExportTest, ExistingFileReplacedWhole)
{
    fileName_ = dir_.qpath() + "old.csv";
    // Far longer than the export, so x characters would remain at the end if the old file were
    // overwritten without being cut.
    std::ofstream(fileName_.toStdString()) << std::string(10000, 'x');
    answer_ = false;
    ExportGridToFile(nullptr, &view_, true, ui_);
    EXPECT_EQ(ReadBytes(fileName_.toStdString()).find('x'), std::string::npos);
}

} // namespace
