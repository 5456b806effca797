/*
 * Keeps the editor's private warehouse models and carries out its edits, cursor moves and file
 * work on them. The constructor fills the working copy from the live model; edits then change that
 * copy in place and clear saved_, while a load prepares a separate candidate and swaps it in on
 * success. The snapshots are copies for the views: the constructor and successful loads retake
 * them, but edits do not, so the caller has to refresh them before redrawing.
 */
#include "operations/views/wh_editor.h"

#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse_state.h"
#include "operations/views/frame_hist_floor.h"

#include <QFileInfo>

// setup_ is declared before working_ and so is ready when the model is built from it. It points
// into the live model's settings, which must outlive the editor.
WH_EDITOR::WH_EDITOR(const WAREHOUSE &live)
    : setup_(&live.Setup()), working_(std::make_unique<WAREHOUSE>(setup_))
{
    WHPOS size;
    {
        // Held only while the size is copied, so that its three numbers belong together.
        auto hold = live.Lock();
        size = live.Size;
    }
    // The places must exist before kinds and cargo can be copied into them.
    working_->Build(size.x, size.y, size.z);
    live.ForEachPlace([this](const PALETA &p) {
        if (PALETA *w = working_->GetPlace(p.Pos))
            w->Kind = p.Kind.Load();
    });
    // The snapshot first serves as the carrier from the live model to the copy, and is then
    // retaken from the copy itself.
    workingSnapshot_.TakeSnapshot(live);
    workingSnapshot_.ApplyTo(*working_);
    RefreshWorkingSnapshot();
}

void WH_EDITOR::RefreshWorkingSnapshot()
{
    workingSnapshot_.TakeSnapshot(*working_);
}

void WH_EDITOR::RefreshReferenceSnapshot()
{
    if (reference_)
        referenceSnapshot_.TakeSnapshot(*reference_);
    else
        referenceSnapshot_.Clear();
}

PALETA *WH_EDITOR::WorkingPlace(const WHPOS &pos)
{
    return pos.IsNone() ? nullptr : working_->GetPlace(pos);
}

void WH_EDITOR::WorkingPress(const WHPOS &pos, int count)
{
    workingCursor_ = pos;
    // Without a reference cursor on a floor, the press only moves the working cursor.
    if (!reference_ || referenceCursor_.z < 0)
        return;
    for (int i = 0; i < count; ++i) {
        PALETA *w = WorkingPlace(workingCursor_);
        const PALETA *r = referenceCursor_.IsNone() ? nullptr : reference_->GetPlace(referenceCursor_);
        // Stops before either cursor steps, so both stay at the pair that could not be copied.
        if (!w || !r)
            break;
        // Equal numbers are left alone even if the weights differ. With count 3, working 5, 0, 7
        // and reference 5, 8, 7, only the second place is written, yet both cursors move three
        // places.
        if (w->Cargo.Number != r->Cargo.Number) {
            w->SetCargo(r->Cargo.Number, r->Cargo.Weight);
            saved_ = false;
        }
        // Each cursor steps by its own model's size, so with different sizes the two can end up at
        // different positions.
        workingCursor_ = NextCursorPosition(workingCursor_, working_->Size);
        referenceCursor_ = NextCursorPosition(referenceCursor_, reference_->Size);
    }
}

bool WH_EDITOR::Cut(const WHPOS &pos)
{
    PALETA *p = WorkingPlace(pos);
    if (!p || !p->HasCargo())
        return false;
    // Taken before the place is emptied; whatever the clipboard held is replaced.
    clipboard_ = CARGO_INFO(p->Cargo.Number, p->Cargo.Weight);
    p->SetCargo(0, 0);
    saved_ = false;
    return true;
}

bool WH_EDITOR::Paste(const WHPOS &pos)
{
    PALETA *p = WorkingPlace(pos);
    if (!p || clipboard_.Number == 0)
        return false;
    // Saved before the place is overwritten. Pasting 12 onto 7 leaves 12 there and 7 in the
    // clipboard; pasting onto number 0 empties the clipboard, so the next paste returns false.
    const CARGO_INFO held(p->Cargo.Number, p->Cargo.Weight);
    p->SetCargo(clipboard_.Number, clipboard_.Weight);
    clipboard_ = held;
    saved_ = false;
    return true;
}

bool WH_EDITOR::RemoveCargo(const WHPOS &pos)
{
    PALETA *p = WorkingPlace(pos);
    if (!p)
        return false;
    // A place that is already empty also counts as edited and returns true.
    p->SetCargo(0, 0);
    saved_ = false;
    return true;
}

bool WH_EDITOR::AddCargo(const WHPOS &pos, int number)
{
    PALETA *p = WorkingPlace(pos);
    if (!p)
        return false;
    // The number is passed on as given; ProposedNumber supplies a free one beforehand.
    p->SetCargo(number, 0);
    saved_ = false;
    return true;
}

bool WH_EDITOR::SetCargoNumber(const WHPOS &pos, int number)
{
    PALETA *p = WorkingPlace(pos);
    if (!p)
        return false;
    p->SetCargoNumber(number);
    saved_ = false;
    return true;
}

int WH_EDITOR::ProposedNumber(const WHPOS &pos) const
{
    const PALETA *p = pos.IsNone() ? nullptr : working_->GetPlace(pos);
    if (!p)
        return 0;
    // Operative places draw from a number series of their own.
    return p->IsOperativePlace(*setup_) ? working_->NextFreeOperativeCargoNumber() : working_->NextFreeCargoNumber();
}

void WH_EDITOR::Find(int number)
{
    if (number <= 0)
        return;
    WHPOS found;
    // found is used only after a successful search; otherwise the cursor becomes a default
    // position.
    workingCursor_ = working_->FindCargo(number, found) ? found : WHPOS();
    if (reference_)
        referenceCursor_ = reference_->FindCargo(number, found) ? found : WHPOS();
}

void WH_EDITOR::ClearAll()
{
    working_->ClearCargo();
    saved_ = false;
}

// ---- files

WH_EDITOR::LOAD_RESULT WH_EDITOR::LoadInto(std::unique_ptr<WAREHOUSE> &target, const std::string &path)
{
    LOAD_RESULT r;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        r.error = "Файл не найден:\n" + path;
        return r;
    }
    TFastIniFile file(path);
    if (file.LoadFailed()) {
        r.error = "Не удалось прочитать файл:\n" + path;
        return r;
    }
    WHPOS size;
    // The product of the sides is formed in long long, so that it is not limited to the range of
    // int when compared with MaxPlaces.
    const bool haveSize = ReadPosTriple(size, file, "Warehouse", "Size");
    // A size beyond what a model can hold is refused, never cut down: a cut
    // copy would hold only part of the file.
    if (!haveSize || size.x < 1 || size.y < 1 || size.z < 1 || size.x > MaxSizeX || size.y > MaxSizeY ||
        size.z > MaxSizeZ || static_cast<long long>(size.x) * size.y * size.z > MaxPlaces) {
        r.error = haveSize ? "Недопустимый размер склада в файле (" + std::to_string(size.x) + "," +
                                 std::to_string(size.y) + "," + std::to_string(size.z) + "):\n" + path
                           : "В файле не указан размер склада:\n" + path;
        return r;
    }
    std::unique_ptr<WAREHOUSE> candidate;
    if (target && target->Size == size) {
        candidate = std::make_unique<WAREHOUSE>(*target);
    } else {
        candidate = std::make_unique<WAREHOUSE>(setup_);
        if (!candidate->Build(size.x, size.y, size.z)) {
            r.error = "Недопустимый размер склада в файле:\n" + path;
            return r;
        }
        r.resized = true;
    }
    CARGO_LOAD_REPORT report;
    if (!candidate->LoadCargo(file, &report)) {
        r.error = "Файл прочитан не полностью, склад не изменён:\n" + path;
        // Set when the candidate was built, but that candidate is dropped here, so no change of
        // size may be reported.
        r.resized = false;
        return r;
    }
    // The previous model is destroyed here: references from Working() and pointers from
    // Reference() or into its places must be fetched again after a load.
    target = std::move(candidate);
    r.ok = true;
    return r;
}

WH_EDITOR::LOAD_RESULT WH_EDITOR::LoadWorking(const std::string &path)
{
    LOAD_RESULT r = LoadInto(working_, path);
    if (r.ok) {
        saved_ = true;
        // A cursor from the old size might lie outside the new one; with an equal size it stays.
        if (r.resized)
            workingCursor_ = WHPOS();
        RefreshWorkingSnapshot();
    }
    return r;
}

WH_EDITOR::LOAD_RESULT WH_EDITOR::LoadReference(const std::string &path)
{
    const bool had = reference_ != nullptr;
    LOAD_RESULT r = LoadInto(reference_, path);
    if (r.ok) {
        if (!had)
            r.resized = true; // a new reference needs its view
        if (r.resized)
            referenceCursor_ = WHPOS();
        RefreshReferenceSnapshot();
    }
    return r;
}

bool WH_EDITOR::SaveModel(WAREHOUSE &model, const std::string &path, std::string *error)
{
    TFastIniFile file(path, true);
    model.SaveCargo(file);
    const bool ok = file.Save();
    file.SetModified(false); // the destructor must not try again
    if (!ok && error)
        *error = "Не удалось сохранить склад в файл:\n" + path;
    return ok;
}

bool WH_EDITOR::SaveWorking(const std::string &path, std::string *error)
{
    // A failed write leaves saved_ as it was.
    if (!SaveModel(*working_, path, error))
        return false;
    saved_ = true;
    return true;
}

bool WH_EDITOR::SaveReference(const std::string &path, std::string *error)
{
    // Returns false without filling in the error text.
    if (!reference_)
        return false;
    // saved_ tracks the working copy alone, so it is not touched.
    return SaveModel(*reference_, path, error);
}
