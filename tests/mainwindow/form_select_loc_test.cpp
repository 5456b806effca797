// The place chooser: candidates, their colours and marks, the preselection,
// the two search buttons, the result, and the free share from the database.

#include "base/prompt.h"
#include "mainwindow/form_select_loc.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <QLabel>
#include <map>
#include <gtest/gtest.h>

namespace
{

struct Chooser : ::testing::Test {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    std::map<int, int> percent; // cargo -> free share

    void SetUp() override
    {
        setup.SetDefaults();
        setup.UseOperative = true;
        setup.LeftVersion = false;
        model.Build(3, 4, 1);
    }
    // A pallet on a long-term place (y >= 2) and its share.
    void Pallet(int x, int y, int cargo, int share)
    {
        model.GetPlace(WHPOS(x, y, 0))->SetCargo(cargo, 0);
        percent[cargo] = share;
    }
    SELECT_LOC::PercentSource Source()
    {
        return [this](int cargo) { return percent.count(cargo) ? percent[cargo] : -1; };
    }
};

TEST_F(Chooser, TheFirstPalletWithTheMostRoomIsPreselected)
{
    Pallet(0, 2, 60, 70);
    Pallet(1, 2, 61, 70);
    Pallet(2, 3, 62, 90);
    SELECT_LOC s(model, false);
    ASSERT_TRUE(s.Evaluate(Source()));
    ASSERT_EQ(s.Candidates().size(), 3u);
    EXPECT_EQ(s.Chosen(), 62);
    EXPECT_EQ(s.Marker(), WHPOS(2, 3, 0));
    // Nothing else has 90 % or more: both buttons keep it.
    EXPECT_FALSE(s.FindBestUp());
    EXPECT_FALSE(s.FindBestDown());
    EXPECT_EQ(s.Chosen(), 62);
    // From a 70 % pallet the search goes round to the next one with at least 70 %.
    EXPECT_TRUE(s.Press(WHPOS(1, 2, 0)));
    EXPECT_EQ(s.Chosen(), 61);
    EXPECT_TRUE(s.FindBestUp());
    EXPECT_EQ(s.Chosen(), 62);
    EXPECT_FALSE(s.FindBestUp()); // at 90 % again: nothing beats it
    EXPECT_TRUE(s.Press(WHPOS(1, 2, 0)));
    EXPECT_TRUE(s.FindBestDown());
    EXPECT_EQ(s.Chosen(), 60);
    EXPECT_TRUE(s.FindBestDown()); // round from the first to the last
    EXPECT_EQ(s.Chosen(), 62);
}

TEST_F(Chooser, AFullPalletIsNeverChosen)
{
    Pallet(0, 2, 60, 0);
    Pallet(1, 2, 61, 40);
    Pallet(2, 2, 62, 0);
    Pallet(2, 3, 63, 40);
    SELECT_LOC s(model, false);
    ASSERT_TRUE(s.Evaluate(Source()));
    EXPECT_EQ(s.Chosen(), 61);
    EXPECT_EQ(s.MarkAt(WHPOS(0, 2, 0)), 0);
    EXPECT_FALSE(s.Press(WHPOS(0, 2, 0)));
    EXPECT_EQ(s.Chosen(), 61);
    EXPECT_TRUE(s.FindBestUp()); // skips 62 at 0 %
    EXPECT_EQ(s.Chosen(), 63);
    EXPECT_TRUE(s.FindBestUp()); // round past 60 at 0 %
    EXPECT_EQ(s.Chosen(), 61);
    EXPECT_TRUE(s.FindBestDown());
    EXPECT_EQ(s.Chosen(), 63);

    // Only full pallets: none is preselected.
    percent[61] = percent[63] = 0;
    ASSERT_TRUE(s.Evaluate(Source()));
    EXPECT_EQ(s.Chosen(), 0);
    EXPECT_FALSE(s.FindBestUp());
}

TEST_F(Chooser, CellsAreColouredByZoneAndShare)
{
    Pallet(0, 0, 5, 50);   // operative place
    Pallet(1, 3, 70, 150); // long-term place; a share above 100 counts as 100
    SELECT_LOC lt(model, false);
    ASSERT_TRUE(lt.Evaluate(Source()));
    SELECT_LOC op(model, true);
    ASSERT_TRUE(op.Evaluate(Source()));
    auto colourOf = [](const SELECT_LOC &s, const WHPOS &p) {
        for (const auto &c : s.Cells())
            if (c.pos == p)
                return c.colour;
        return QColor();
    };
    EXPECT_EQ(colourOf(lt, WHPOS(2, 2, 0)), QColor(128, 128, 128));
    EXPECT_EQ(colourOf(lt, WHPOS(0, 0, 0)), QColor(192, 192, 192));
    EXPECT_EQ(colourOf(lt, WHPOS(1, 3, 0)), QColor(0, 255, 0));
    EXPECT_EQ(lt.MarkAt(WHPOS(1, 3, 0)), 100);
    EXPECT_EQ(colourOf(op, WHPOS(1, 3, 0)), QColor(192, 192, 192)); // long-term, for an operative item
    EXPECT_EQ(colourOf(op, WHPOS(0, 0, 0)), QColor(0, 150, 0));
    EXPECT_EQ(op.Chosen(), 5);

    const std::pair<int, QColor> colours[] = {{0, {0, 1, 0}}, {1, {0, 52, 0}}, {50, {0, 150, 0}},
                                              {99, {0, 248, 0}}, {100, {0, 255, 0}}};
    for (const auto &[p, c] : colours)
        EXPECT_EQ(LoadColor(p), c) << p;
}

TEST_F(Chooser, AFailedQueryEndsWithCancel)
{
    Pallet(0, 2, 60, 30);
    model.GetPlace(WHPOS(1, 2, 0))->SetCargo(61, 0); // no share known: the query fails
    SELECT_LOC s(model, false);
    EXPECT_FALSE(s.Evaluate(Source()));
    TFormSelectLoc form(nullptr, false, &model, Source());
    EXPECT_FALSE(form.Evaluated());
}

TEST_F(Chooser, TheWindowShowsMarksAndEndsByTheChoice)
{
    Pallet(0, 2, 60, 70);
    Pallet(2, 3, 62, 90);
    TFormSelectLoc form(nullptr, false, &model, Source());
    ASSERT_TRUE(form.Evaluated());
    EXPECT_EQ(form.LabelCargoNumber->text(), QString("62"));
    EXPECT_EQ(form.LabelZ->text(), QString("1"));
    EXPECT_EQ(form.LabelX->text(), QString("3"));
    EXPECT_EQ(form.LabelY->text(), QString("4"));
    TVisualHistory *v = form.View();
    EXPECT_TRUE(v->Loading1()->isHidden());
    EXPECT_TRUE(v->GripperIndicator()->isHidden());
    EXPECT_EQ(v->GetCellMark(0, 2, 0), 70);
    EXPECT_EQ(v->GetMarker(), WHPOS(2, 3, 0));
    TFrameHistFloor *f = v->Frame(0);
    EXPECT_TRUE(f->ShowNumbers());
    EXPECT_FALSE(f->PopupEnabled());
    // The candidate's own colour, as a gradient, beside its number.
    const QImage img = f->Render();
    const QColor c(img.pixel(0 * 40 + 3, 2 * 30 + 1 + 2));
    EXPECT_EQ(c, QColor(0, std::max(0, 190 - 6), 0));

    // A press on a grey place only moves the red cursor; on a candidate it chooses it.
    f->PaintBox1MouseDown(Qt::LeftButton, 45, 5); // (1, 0, 0), empty
    EXPECT_EQ(form.ChosenCargo(), 62);
    EXPECT_EQ(v->GetCursor(), WHPOS(1, 0, 0));
    f->PaintBox1MouseDown(Qt::LeftButton, 5, 65); // (0, 2, 0)
    EXPECT_EQ(form.ChosenCargo(), 60);
    EXPECT_EQ(v->GetMarker(), WHPOS(0, 2, 0));
    f->PaintBox1DblClick(); // on the marked cell: "ОК"
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(Chooser, NoCandidateGivesCancel)
{
    model.GetPlace(WHPOS(0, 0, 0))->SetCargo(3, 0); // operative only
    TFormSelectLoc form(nullptr, false, &model, Source());
    ASSERT_TRUE(form.Evaluated());
    EXPECT_EQ(form.LabelCargoNumber->text(), QString("---"));
    form.sButtonOkClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

struct FreeShare : vexa3::test::PgDatabaseTest {
    vexa3::test::PgContent Content() const override { return vexa3::test::PgContent::Schema; }
};

TEST_F(FreeShare, ComesFromTheServerFunction)
{
    // A unit of 100 kg carrying 10 items of 27 kg has 630 of its 900 kg free.
    ASSERT_TRUE(TestDb().Exec(
        "insert into wms.exes (exes_id, exes_pallete_num, exes_unit_weight) values (1, 5, 100), (2, 6, 1000);"
        "insert into wms.details (details_id, details_weight) values (1, 27);"
        "insert into wms.boxes (boxes_id, boxes_exes_id) values (1, 1);"
        "insert into wms.sections (sections_box_id, sections_exe_id, sections_details_id,"
        " sections_details_quantity) values (1, 1, 1, 10);"));
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open());
    vexa3::test::DbReportRecorder reports;
    EXPECT_EQ(GetPaletaFreePercent(5, nullptr, &db), 70);
    EXPECT_EQ(GetPaletaFreePercent(6, nullptr, &db), 0);
    EXPECT_EQ(GetPaletaFreePercent(77, nullptr, &db), 0); // no unit on that pallet
    EXPECT_TRUE(reports.Logs.empty());

    ASSERT_TRUE(TestDb().Exec("drop function wms.pallete_procent_free(integer)"));
    EXPECT_EQ(GetPaletaFreePercent(5, nullptr, &db), -1);
    EXPECT_NE(reports.AllLogs().find("Hе удалось получить загруженность палеты"), std::string::npos);
}

} // namespace
