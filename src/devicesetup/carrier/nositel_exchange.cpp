// The carrier set-up window's exchange of its flag set with ".nflag" files and the
// database. A set read from elsewhere replaces the window's only when it was read whole
// and found sound; what goes out is the window's set as it stands.
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/prompt.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/flag_writing.h"
#include "operations/db_helpers.h"

#include <QFileDialog>
#include <QPushButton>

namespace
{
// Source literals hold UTF-8 Russian text, so they are decoded explicitly here.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Returns an empty string on cancel, which both callers take as the order to stop. Saving accepts
// a name that does not exist yet, while opening insists on an existing file.
QString ChooseNFlagFile(QWidget *owner, bool save)
{
    QFileDialog d(owner);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Typing "plan" when saving gives "plan.nflag".
    d.setDefaultSuffix("nflag");
    d.setNameFilter(U("Настройки носителя (*.nflag)"));
    d.setSizeGripEnabled(true);
    if (ExecModal(d) != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().first();
}

constexpr const char *ReplaceQuestion = "Текущие флаги и профили\nдвижения будут удалены...\nПродолжить ?...";
} // namespace

// Copies flags, profiles and the time mark into one value, so the writers work on a snapshot and
// not on the live frames.
CARRIER_FLAG_SET TNositelSetup::TakeFlagSet() const
{
    CARRIER_FLAG_SET set;
    set.Flags = NFlags.Snapshot();
    set.Profiles = NProfiles.Snapshot();
    set.MTime = NFlags.MTime;
    return set;
}

// Rebuilds both lists from the set. Callers must have checked the set and asked the user
// beforehand, because the old content is dropped in the first two lines.
void TNositelSetup::ApplyFlagSet(const CARRIER_FLAG_SET &set)
{
    NFlags.Clear();
    NProfiles.Clear();
    // Profiles go in before flags: a flag refers to its profile by name, and AfterFlagSetChanged
    // looks that name up to colour it.
    for (const MOTION_PROFILE &p : set.Profiles) {
        TFrameNProfile *tile = NProfiles.AddProfile(PanelProfiles);
        tile->Profile = p;
        tile->UpdateView();
        tile->show();
    }
    NProfiles.Recolor();
    for (const CARRIER_FLAG &f : set.Flags) {
        TFrameNFlag *flag = NFlags.CreateFlag(PanelMain);
        flag->move(flag->x(), TFrameNFlag::BaseTop);
        flag->SetPos(f.Pos);
        flag->SetStop(f.Stop);
        flag->SetProfileName(f.ProfileName);
        flag->show();
    }
    NFlags.MTime = set.MTime;
    // The rebuilt flags have not been picked by the user; SelectFlag enables the button again once
    // one is.
    BitBtnGo->setEnabled(false);
    AfterFlagSetChanged();
}

// ArrangeFlags comes last, since it recolours the flags and then fits the scroll range to their
// final places.
void TNositelSetup::AfterFlagSetChanged()
{
    RepaintAll();
    ShowMissingFlagCount();
    LayoutProfiles();
    ArrangeFlags();
}

void TNositelSetup::mExportClick()
{
    // ChooseExportFile, when set, takes the place of the file dialog.
    const QString name = ChooseExportFile ? ChooseExportFile() : ChooseNFlagFile(this, true);
    if (name.isEmpty())
        return;
    std::string why;
    if (!WriteNFlagFile(name.toStdString(), TakeFlagSet(), ThreadCalibration(), &why))
        TellFlagFileNotWritten(this, name.toStdString(), why);
}

void TNositelSetup::mImportClick()
{
    if (NFlags.Count() > 0 && !ShowOkDialog(this, ReplaceQuestion, "Внимание"))
        return;
    const QString name = ChooseImportFile ? ChooseImportFile() : ChooseNFlagFile(this, false);
    if (name.isEmpty())
        return;
    // Reading goes into a local set, so a failed read leaves the lists untouched.
    CARRIER_FLAG_SET set;
    std::string why;
    if (!ReadNFlagFile(name.toStdString(), set, why)) {
        ShowErrorBox(this, "Файл " + name.toStdString() + " не загружен, флаги не изменены:\n" + why,
                     "Ошибка");
        return;
    }
    // The file's [LtX] is not read: the carrier's calibration stays.
    ApplyFlagSet(set);
}

bool TNositelSetup::ExportToDatabase(bool withMessages)
{
    return ExportSetToDatabase(TakeFlagSet(), withMessages);
}

// Returns false without a box of its own when there is no connection. Without messages the export
// gets a null owner and the success box is skipped.
bool TNositelSetup::ExportSetToDatabase(const CARRIER_FLAG_SET &set, bool withMessages)
{
    if (!DbIsConnected(Db))
        return false;
    if (!ExportFlagSetToDb(Db, set, withMessages ? this : nullptr))
        return false;
    if (withMessages)
        ShowInfoBox(this, "Флаги носителя успешно помещены в базу данных!", "ОК");
    return true;
}

// Each result other than Ok leaves before the lists are touched. NotConnected and Failed add no
// box here.
void TNositelSetup::mImportBDClick()
{
    CARRIER_FLAG_SET set;
    std::string why;
    switch (ImportFlagSetFromDb(Db, set, why, this)) {
    case DbImportResult::NotConnected:
    case DbImportResult::Failed:
        return;
    case DbImportResult::NoProfiles:
        ShowErrorBox(this, "В базе данных отсутствуют профили движения носителя...", "Ошибка");
        return;
    case DbImportResult::NoFlags:
        ShowErrorBox(this, "В базе данных отсутствуют флаги носителя...", "Ошибка");
        return;
    case DbImportResult::Unsound:
        ShowErrorBox(this, "Флаги носителя в базе данных не загружены:\n" + why, "Ошибка");
        return;
    case DbImportResult::Ok:
        break;
    }
    // Asked after the read, unlike the file import, so the question appears when there is a set
    // ready to take over. An empty window is filled without asking.
    if (NFlags.Count() > 0 && !ShowOkDialog(this, ReplaceQuestion, "Внимание"))
        return;
    // The stored mtime is not taken: the window keeps its own.
    set.MTime = NFlags.MTime;
    ApplyFlagSet(set);
}
