/*
 * Drives the report template editor through its widgets, with a live database behind the query
 * check. Each test starts from a temporary copy of a shipped template, so saving never touches the
 * original. Edits go in through the fields and grid; results are read back from the check label,
 * the collected error texts, the saved file and the database.
 */
#include "operations/reports/report_editor.h"
#include "report_fixture.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vexa3::test;
using namespace reporttest;

class ReportEditorTest : public ReportSessionTest
{
protected:
    void SetUp() override
    {
        ReportSessionTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the session is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        path = dir.qpath() + "2.Остатки по единицам хранения.rpt";
        ASSERT_TRUE(QFile::copy(ShippedReports() + "2.Остатки по единицам хранения.rpt", path));
        TReportEditorContext ctx;
        ctx.Db = &db;
        // Collects error texts in place of a dialog, so tests can count and read them.
        ctx.ErrorBox = [this](QWidget *, const QString &t) { boxes << t; };
        editor = std::make_unique<TReportEditor>(nullptr, ctx);
        ASSERT_TRUE(editor->Open(path));
    }

    TempDir dir;
    QString path;
    QStringList boxes;
    // Declared last and so destroyed first, while the boxes its callback writes to still exist.
    std::unique_ptr<TReportEditor> editor;
};

TEST_F(ReportEditorTest, TheCheckRunsTheQueryWithLimitZeroAndNamesTheError)
{
    EXPECT_TRUE(editor->MemoSql->toPlainText().contains("FROM wms.sections s"));
    QTest::mouseClick(editor->BtnCheck, Qt::LeftButton);
    EXPECT_EQ(editor->LabelCheck->text(), "Запрос выполнен без ошибок.");

    editor->MemoSql->setPlainText("SELECT sections_nam FROM wms.sections");
    QTest::mouseClick(editor->BtnCheck, Qt::LeftButton);
    EXPECT_TRUE(editor->LabelCheck->text().startsWith("Ошибка запроса: ")) << editor->LabelCheck->text().toStdString();
    EXPECT_TRUE(editor->LabelCheck->text().contains("sections_nam"));

    editor->MemoSql->setPlainText("DELETE FROM wms.sections");
    EXPECT_FALSE(editor->Check().Ok);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.sections where sections_details_quantity > 0"), "10");
}

TEST_F(ReportEditorTest, SaveWritesTheEditedTemplateWholeOrKeepsTheOldFile)
{
    editor->EditTitle->setText("Остатки на сегодня");
    editor->GridColumns->item(0, 1)->setText("Паллета №");
    editor->ComboOrientation->setCurrentIndex(1);
    editor->MemoSql->setPlainText("SELECT 1 AS exes_pallete_num");
    QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty());
    TReportTemplate t;
    ASSERT_TRUE(t.Load(path));
    EXPECT_EQ(t.Title, "Остатки на сегодня");
    EXPECT_EQ(t.Columns.at(0).Caption, "Паллета №");
    EXPECT_TRUE(t.Landscape);
    EXPECT_EQ(t.Query, "SELECT 1 AS exes_pallete_num");
    // The grouping was not edited, so it must survive the save as loaded.
    EXPECT_EQ(t.Group.Field, "exes_short_name");

    // A target that cannot be replaced (a folder of that name): the failure shows
    // in a box and nothing is left behind.
    const QString blocked = dir.qpath() + "2.Занято.rpt";
    // The subfolder keeps the target non-empty, so it cannot be removed as an empty directory
    // either.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    editor->SetTemplate(t, blocked);
    EXPECT_FALSE(editor->Save());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Не удалось сохранить шаблон отчёта"));
    EXPECT_TRUE(QFileInfo(blocked + "/inside").isDir());
    // Counts plain files only: the template from SetUp is the one, and a leftover temporary file
    // would make two.
    EXPECT_EQ(QDir(dir.qpath()).entryList(QDir::Files).size(), 1);
}
