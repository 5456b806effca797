#pragma once

// What the warehouse state editor does, without its window: a working copy
// (first a copy of the live warehouse) and an optional reference, both private
// models, with cursors, a one-pallet clipboard, copying by count from the
// reference, `.wh` files and the saved flag. The live model is only read, once.

#include "model/warehouse.h"
#include "model/warehouse_history.h"

#include <memory>
#include <string>

class WH_EDITOR
{
public:
    // Copies the live model: its sizes and kinds, then its cargo.
    explicit WH_EDITOR(const WAREHOUSE &live);

    WAREHOUSE &Working() { return *working_; }
    WAREHOUSE *Reference() { return reference_.get(); }
    WAREHOUSE_HISTORY &WorkingSnapshot() { return workingSnapshot_; }
    WAREHOUSE_HISTORY &ReferenceSnapshot() { return referenceSnapshot_; }
    // Snapshots of the models for their views.
    void RefreshWorkingSnapshot();
    void RefreshReferenceSnapshot();

    bool Saved() const { return saved_; }
    const CARGO_INFO &Clipboard() const { return clipboard_; }
    WHPOS WorkingCursor() const { return workingCursor_; }
    WHPOS ReferenceCursor() const { return referenceCursor_; }
    void SetReferenceCursor(const WHPOS &pos) { referenceCursor_ = pos; }

    // A press on the working view: the cursor moves there; with a reference
    // whose cursor is on a floor, `count` places are copied from it onwards
    // (differing numbers only) and both cursors step on.
    void WorkingPress(const WHPOS &pos, int count);

    // Clipboard: cut a place's pallet; paste exchanges the place's cargo and
    // the clipboard's, nothing while the clipboard is empty.
    bool Cut(const WHPOS &pos);
    bool Paste(const WHPOS &pos);

    // The menu edits of the working copy, after their questions.
    bool RemoveCargo(const WHPOS &pos);            // number 0, weight 0
    bool AddCargo(const WHPOS &pos, int number);   // number, weight 0
    bool SetCargoNumber(const WHPOS &pos, int number); // the weight stays
    // The number proposed for "Груз есть" on that place; 0 when none is free.
    int ProposedNumber(const WHPOS &pos) const;

    // Moves the working cursor (and the reference cursor, with a reference) to
    // the pallet, or to none when it is absent. Numbers below 1 change nothing.
    void Find(int number);
    void ClearAll();

    // Loading a `.wh` file. The file's "Size" must be one a model can have; the
    // file is read into a fresh model and taken only when it was read whole, so
    // a refused or damaged file leaves the copy as it was. A file of the copy's
    // own size keeps the copy's place kinds; one of another size gives a copy
    // of that size with every place in use (`resized`).
    struct LOAD_RESULT {
        bool ok = false;
        bool resized = false;
        std::string error; // for people, when not ok
    };
    LOAD_RESULT LoadWorking(const std::string &path);
    LOAD_RESULT LoadReference(const std::string &path);

    // Writes the copy through a temporary file renamed over the target. The
    // working copy counts as saved only after a successful write.
    bool SaveWorking(const std::string &path, std::string *error = nullptr);
    bool SaveReference(const std::string &path, std::string *error = nullptr);

private:
    LOAD_RESULT LoadInto(std::unique_ptr<WAREHOUSE> &target, const std::string &path);
    bool SaveModel(WAREHOUSE &model, const std::string &path, std::string *error);
    PALETA *WorkingPlace(const WHPOS &pos);

    const SETUP_PARAMS *setup_;
    WAREHOUSE_HISTORY workingSnapshot_;
    WAREHOUSE_HISTORY referenceSnapshot_;
    std::unique_ptr<WAREHOUSE> working_;
    std::unique_ptr<WAREHOUSE> reference_;
    WHPOS workingCursor_;
    WHPOS referenceCursor_;
    CARGO_INFO clipboard_;
    bool saved_ = true;
};
