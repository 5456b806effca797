#include "operations/ex_wizard_logic.h"

#include "operations/cargo_queue_wizard.h"
#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "operations/terminal.h"
#include "base/ok_dialog.h"

#include <algorithm>

const char *const VideoInsertSql =
    "INSERT INTO wms.video "
    "(video_orders_num,video_orders_executor_name,video_details_id,video_details_barcode,"
    "video_details_name,video_exes_id,video_oper,video_pallete_num,video_oper_quantity,video_loading,video_"
    "mtime) "
    "VALUES (:video_orders_num,:video_orders_executor_name,:video_details_id,:video_details_barcode,"
    ":video_details_name,:video_exes_id,:video_oper,:video_pallete_num,:video_oper_quantity,:video_loading,"
    ":video_mtime);";

namespace
{

const char *const ValuesErrorText = "Ошибка при выполнении SQL запроса";
const char *const VideoErrorText = "Не удалось добавить данные в таблицу видеоархива wms.video ...";

std::string Text(TPgDataSet *ds, const char *field)
{
    const int col = ds->FieldIndex(field);
    return col < 0 ? std::string() : ds->Field(col).AsString();
}

int64_t Number(TPgDataSet *ds, const char *field)
{
    const int col = ds->FieldIndex(field);
    return col < 0 ? 0 : ds->Field(col).AsInt64();
}

int Int(TPgDataSet *ds, const char *field)
{
    const int64_t v = Number(ds, field);
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

namespace
{

// The row's own quantity, and for a placement the room it takes from the other
// rows of the same section (their free_space), in one statement: two queue lines
// placing into one section can then never put in more than it takes. The room taken
// is what the row placed: more would cut what the other rows have placed already.
bool CarryWizardRow(TPgDatabase *db, int queueId, int sectionsId, int entered, int placed)
{
    return DbExecute(db,
                     "UPDATE wms.a1 SET "
                     "oper_quantity = CASE WHEN queue_id = $1 THEN $2 ELSE oper_quantity END, "
                     "free_space = CASE WHEN queue_id = $1 THEN free_space ELSE free_space - $3 END "
                     "WHERE sections_id = $4;",
                     "", nullptr, {DbValue(queueId), DbValue(entered), DbValue(placed), DbValue(sectionsId)});
}

} // namespace

bool CarryWizardQuantity(TPgDatabase *db, const WIZARD_CARRY &c)
{
    const int q = c.Placement ? std::min(c.Quantity, c.FreeSpace) : c.Quantity;
    const bool ok =
        db->StartTransaction() &&
        CarryWizardRow(db, c.QueueId, c.SectionsId, c.Entered, c.Placement ? std::max(q, 0) : 0) &&
        (q <= 0 ||
         (DbExecute(db,
                    c.Placement ? "update wms.a1 set sections_details_quantity = "
                                  "sections_details_quantity + $1 where sections_id = $2;"
                                : "update wms.a1 set sections_details_quantity = "
                                  "sections_details_quantity - $1 where sections_id = $2;",
                    "", nullptr, {DbValue(q), DbValue(c.SectionsId)}) &&
          DbExecute(db,
                    "update wms.a1 set ask_quantity = ask_quantity - $1, queue_details_quantity_done "
                    "= queue_details_quantity_done + $1 where queue_id = $2;",
                    "", nullptr, {DbValue(q), DbValue(c.QueueId)}) &&
          DbExecute(db,
                    "update wms.a1 set oper_done = oper_done + $1 where queue_id = $2 and "
                    "sections_id = $3;",
                    "", nullptr, {DbValue(q), DbValue(c.QueueId), DbValue(c.SectionsId)}))) &&
        db->Commit();
    if (!ok) {
        DbLogError("Не удалось учесть количество в таблице wms.A1...", &db->LastFailure());
        if (db->InTransaction())
            db->Rollback();
    }
    return ok;
}

TExWizardLogic::TExWizardLogic(const EX_WIZARD_LINKS &links, IExWizardView *view) : links_(links), view_(view)
{
}

QDateTime TExWizardLogic::Now() const
{
    return links_.Now ? links_.Now() : QDateTime::currentDateTime();
}

bool TExWizardLogic::ReadRow(EX_WIZARD_ROW &row) const
{
    TPgDataSet *ds = links_.WorkTable;
    if (!ds || !ds->Active() || ds->RecNo() < 0)
        return false;
    row.QueueId = Int(ds, "queue_id");
    row.SectionsId = Int(ds, "sections_id");
    row.ExesId = Int(ds, "exes_id");
    row.PalletNumber = Int(ds, "exes_pallete_num");
    row.DetailsId = Int(ds, "queue_details_id");
    row.Barcode = Number(ds, "queue_details_barcode");
    row.BarcodeText = Text(ds, "queue_details_barcode");
    row.OrdersNum = Text(ds, "queue_orders_num");
    row.ExecutorName = Text(ds, "queue_orders_executor_name");
    row.DetailsName = Text(ds, "queue_details_name");
    row.BoxNum = Text(ds, "boxes_num");
    row.SectionNum = Text(ds, "sections_num");
    row.Oper = Text(ds, "queue_oper");
    row.SectionQuantity = Int(ds, "sections_details_quantity");
    row.AskQuantity = Int(ds, "ask_quantity");
    row.FreeSpace = Int(ds, "free_space");
    row.OperDone = Int(ds, "oper_done");
    return true;
}

void TExWizardLogic::Showing()
{
    if (shown_)
        return;
    shown_ = true;
    EX_WIZARD_ROW row;
    SetQuantity(ReadRow(row) ? std::to_string(ProposedQuantity(row)) : std::string("0"));
}

void TExWizardLogic::ShowBarcodeStep()
{
    Showing();
    Refuse("");
    barcodeStep_ = true;
    view_->ShowStep(true);
    scan_.clear();
    view_->SetScanText(scan_);
    SendToTerminal();
}

void TExWizardLogic::ShowQuantityStep()
{
    Showing();
    barcodeStep_ = false;
    CheckQuantity();
    view_->ShowStep(false);
    SendToTerminal();
    start_ = Now();
}

void TExWizardLogic::SendToTerminal()
{
    TERMINAL *t = links_.Terminal;
    if (!t)
        return;
    t->Poll();
    if (!t->IsConnected())
        return;
    EX_WIZARD_ROW row;
    if (!ReadRow(row)) {
        DbLogError(ValuesErrorText, links_.WorkTable ? &links_.WorkTable->LastFailure() : nullptr);
        return;
    }
    // The step, not the input focus, decides: a wizard whose window is not the
    // active one still puts its screen on the terminal.
    if (barcodeStep_)
        t->ShowBarForm(row.DetailsName, row.BoxNum, row.SectionNum, row.BarcodeText, "");
    else
        t->ShowNpForm(quantity_, row.OrdersNum, row.Oper, std::to_string(row.SectionQuantity),
                      std::to_string(row.AskQuantity));
}

void TExWizardLogic::ScanEdited(const std::string &text)
{
    scan_ = text;
    Refuse("");
    EX_WIZARD_ROW row;
    if (barcodeStep_ && ReadRow(row) && BarcodeMatches(text, row.BarcodeText))
        ShowQuantityStep();
}

void TExWizardLogic::ScanEntered(const std::string &text)
{
    // A scanner types its code character by character: only the end of the input
    // (Enter, which scanners send too) can say that the code is wrong.
    EX_WIZARD_ROW row;
    if (barcodeStep_ && !text.empty() && ReadRow(row))
        Refuse(BarcodeRefusal(text, row.BarcodeText));
}

void TExWizardLogic::Refuse(const std::string &text)
{
    refusal_ = text;
    view_->SetRefusal(text);
}

void TExWizardLogic::RefuseOnTerminal(const std::string &text)
{
    Refuse(text);
    // The terminal has no line of its own for it: its information line shows it until
    // the operator's next line from the terminal.
    if (links_.Terminal && links_.Terminal->IsConnected() && !text.empty())
        links_.Terminal->SendRefusal(text);
}

void TExWizardLogic::SetQuantity(const std::string &text)
{
    quantity_ = text;
    view_->SetQuantityText(text);
    CheckQuantity();
}

void TExWizardLogic::QuantityEdited(const std::string &text)
{
    quantity_ = text;
    CheckQuantity();
}

void TExWizardLogic::CheckQuantity()
{
    EX_WIZARD_ROW row;
    const bool read = ReadRow(row);
    invalid_ = read && QuantityOverLimit(row, QuantityFromText(quantity_));
    view_->SetQuantityInvalid(invalid_);
    Refuse(invalid_ ? QuantityRefusal(row, quantity_) : std::string());
}

void TExWizardLogic::Accept()
{
    ShowQuantityStep();
}

void TExWizardLogic::KeyF12()
{
    if (barcodeStep_)
        ShowQuantityStep();
}

bool TExWizardLogic::Next()
{
    // "Next" books the quantity shown on the quantity panel; from the barcode
    // panel the operator has seen neither the quantity nor a confirmed barcode.
    if (!shown_ || barcodeStep_ || inNext_)
        return false;
    // The error box of a failed video row runs an event loop, in which the
    // terminal timer goes on: its input waits until this row is handed over.
    struct Flag {
        bool &f;
        explicit Flag(bool &v) : f(v) { f = true; }
        ~Flag() { f = false; }
    } busy(inNext_);
    CheckQuantity();
    if (invalid_)
        return false;
    // A quantity that is no number would be booked as 0: only when the operator says so.
    if (!IsQuantityNumber(quantity_) &&
        !ShowOkDialog(view_->DialogOwner(),
                      "Количество \"" + quantity_ + "\" не является числом.\nЗаписать количество 0?",
                      "Внимание"))
        return false;
    EX_WIZARD_ROW row;
    if (!ReadRow(row)) {
        DbLogError(ValuesErrorText, links_.WorkTable ? &links_.WorkTable->LastFailure() : nullptr);
        return false;
    }
    const int entered = QuantityFromText(quantity_);
    const QDateTime now = Now();
    if (StartTimeStale(start_, now))
        start_ = now;
    WriteVideoRow(row, entered);

    int q = entered;
    if (!IsPicking(row))
        q = std::min(q, PlacementRoom(row));

    view_->HideWizard();
    shown_ = false;
    if (links_.Terminal)
        links_.Terminal->HideForms();
    if (links_.Host)
        links_.Host->WizardNext(q, entered);
    return true;
}

void TExWizardLogic::Stop()
{
    view_->CloseWizard();
}

void TExWizardLogic::WriteVideoRow(const EX_WIZARD_ROW &row, int quantity)
{
    TPgQuery *q = links_.VideoQuery;
    if (!q)
        return;
    q->Close();
    q->SQL().Clear();
    q->ClearParams();
    q->SQL().Add(VideoInsertSql);
    q->ParamByName("video_orders_num").SetAsString(row.OrdersNum);
    q->ParamByName("video_orders_executor_name").SetAsString(row.ExecutorName);
    q->ParamByName("video_details_id").SetAsInteger(row.DetailsId);
    q->ParamByName("video_details_barcode").SetAsInteger(row.Barcode);
    q->ParamByName("video_details_name").SetAsString(row.DetailsName);
    q->ParamByName("video_exes_id").SetAsInteger(row.ExesId);
    q->ParamByName("video_oper").SetAsString(row.Oper);
    q->ParamByName("video_pallete_num").SetAsInteger(row.PalletNumber);
    q->ParamByName("video_oper_quantity").SetAsInteger(quantity);
    q->ParamByName("video_loading")
        .SetAsInteger(links_.SecondLoadingZone && links_.SecondLoadingZone() ? 2 : 1);
    q->ParamByName("video_mtime").SetAsDateTime(start_);
    // A failure is shown and the steps go on: the row is still carried and the
    // queue moves to its next row.
    DbExecSql(q, VideoErrorText, DbMainWindow());
    q->Close();
}

void TExWizardLogic::TerminalBarcode(const std::string &code)
{
    // Between two rows the wizard is hidden: a code that arrives then is for no row.
    if (!shown_ || inNext_)
        return;
    EX_WIZARD_ROW row;
    if (ReadRow(row) && BarcodeMatches(code, row.BarcodeText)) {
        scan_ = code;
        view_->SetScanText(code);
        ShowQuantityStep();
    } else {
        ShowBarcodeStep();
        RefuseOnTerminal(BarcodeRefusal(code, row.BarcodeText));
    }
}

void TExWizardLogic::TerminalSetQuantity(const std::string &value)
{
    if (!shown_ || inNext_)
        return;
    if (barcodeStep_) {
        // The barcode is not confirmed yet: the terminal gets the barcode screen again.
        SendToTerminal();
        return;
    }
    SetQuantity(value);
    // From the terminal nobody can be asked: a quantity that is no number is refused
    // like one over the limit, with the quantity screen again and the reason.
    if (invalid_ || !IsQuantityNumber(value)) {
        EX_WIZARD_ROW row;
        const std::string why = ReadRow(row) ? QuantityRefusal(row, value) : std::string();
        SetQuantity("");
        ShowQuantityStep();
        RefuseOnTerminal(why);
        return;
    }
    Next();
}
