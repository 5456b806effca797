/*
 * Implements the flag frame drawn along the gripper's ruler and the list that creates, saves and
 * loads such frames. A frame handles its own mouse and menu events but leaves the decisions to the
 * window, reached through its Window pointer, and asks its Owner list for default profiles.
 * CreateFlag sets both pointers, so a frame built any other way ignores selection and menu
 * commands. The list keeps flags in numbered settings sections, with a separate section for each
 * of a flag's two profiles.
 */
#include "devicesetup/gripper/zflags.h"

#include "base/pictures.h"

#include "base/ini_file.h"
#include "base/shape.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace
{
const QColor kLightYellow(255, 255, 128);
const QColor kLime(0x00, 0xFF, 0x00);

// The window shows position v at x = v + 50 (the ruler, the rangefinder's mark): the
// pole stands there, so the flag points at its position.
constexpr int PoleX = 50 - TFrameZFlag::LeftOffset;

// Gives the eight points of a profile the same starting values and sets its word. A new flag thus
// has defined profiles even when the list has no settings to take defaults from.
void BareProfile(MOTION_PROFILE &profile, int get)
{
    for (PROFILE_HALF *half : {&profile.Right, &profile.Left})
        for (PROFILE_POINT *p : {&half->Start, &half->Temp, &half->Slow, &half->Stop})
            SetProfilePoint(*p, 0, 0, 2000);
    profile.Get = get;
}

} // namespace

TFrameZFlag::TFrameZFlag(QWidget *parent) : TFlagFrame(parent, LeftOffset, BaseTop, QSize(62, 34))
{
    setFrameShape(QFrame::NoFrame);
    Shape1 = new TShape(TShape::Circle, this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(32, 0, 30, 30);
    Shape1->SetBrushColor(kLightYellow);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    const QPixmap picture = GripperFlagPicture();
    // Shifts the picture so that its pole, not its left edge, stands at PoleX. A picture of
    // another width still points at the right position, as FlagPoleX is asked for the actual
    // width.
    Image1->setGeometry(PoleX - FlagPoleX(picture.width()), 0, picture.width(), picture.height());
    Image1->setPixmap(picture);
    LabelStop = new QLabel("99", this);
    LabelStop->setObjectName("LabelStop");
    LabelStop->setGeometry(32, 0, 30, 30);
    LabelStop->setAlignment(Qt::AlignCenter);
    QFont big = LabelStop->font();
    big.setPixelSize(21);
    LabelStop->setFont(big);
    LabelPos = new QLabel("0000", this);
    LabelPos->setObjectName("LabelPos");
    LabelPos->setGeometry(8, 18, 30, 16);
    // These children let mouse events through to the frame. Pressed and contextMenuEvent then find
    // out with ComponentAt which of them lies under the pointer.
    for (QWidget *w : {static_cast<QWidget *>(Image1), static_cast<QWidget *>(LabelStop),
                       static_cast<QWidget *>(LabelPos)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Ties a menu text to one of the window's operations. Window is tested when the operation
    // runs, not here, because CreateFlag assigns it only after this constructor has finished.
    auto item = [this](const char *text, void (IZFlagWindow::*operation)(TFrameZFlag *)) {
        return PopupMenu1->addAction(QString::fromUtf8(text), this, [this, operation] {
            AfterMenu([this, operation] {
                if (Window)
                    (Window->*operation)(this);
            });
        });
    };
    pmEditFlag = item("Изменить...", &IZFlagWindow::EditFlag);
    pmCreateCopy = item("Создать копию...", &IZFlagWindow::CopyFlag);
    PopupMenu1->addSeparator();
    pmDelete = item("Удалить", &IZFlagWindow::DeleteFlag);
    pmEditFlag->setObjectName("pmEditFlag");
    pmCreateCopy->setObjectName("pmCreateCopy");
    pmDelete->setObjectName("pmDelete");
    GetProfile.Get = 1;
    PutProfile.Get = 0;
}

// Changes the number and its label only. The window is not told, and a stop already used by
// another flag is accepted.
void TFrameZFlag::SetStop(int stop)
{
    Stop = stop;
    LabelStop->setText(QString::number(stop));
}

void TFrameZFlag::UpdateView()
{
    LabelStop->setText(QString::number(Stop));
    Shape1->SetBrushColor(Selected ? kLime : kLightYellow);
}

void TFrameZFlag::ShowPos() { LabelPos->setText(QString::number(Pos)); }

// Recomputes both profiles for the flag's present position, so it has to be called after SetPos,
// not before. Without an owner the profiles stay as they are.
void TFrameZFlag::SetDefaultProfiles()
{
    if (Owner)
        Owner->FillDefaults(*this, Pos);
}

void TFrameZFlag::Pressed(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    QWidget *child = ComponentAt(at);
    // A press on the stop number selects the flag with any mouse button, even while the flags are
    // locked. Elsewhere on the frame only the left button counts, and a lock prevents the drag.
    if (child == LabelStop) {
        if (Window)
            Window->SelectFlag(this);
        return;
    }
    if (event->button() != Qt::LeftButton || (Window && Window->FlagsLocked()))
        return;
    DragStartLeft = x();
    DragStartTop = y();
    StartDrag(at);
}

// The flags are arranged first and the selected profile is shown after that, so the display
// follows the finished layout.
void TFrameZFlag::AfterDrag()
{
    if (Window) {
        Window->ArrangeFlags();
        Window->ShowSelectedProfile();
    }
}

void TFrameZFlag::contextMenuEvent(QContextMenuEvent *event)
{
    QWidget *child = ComponentAt(event->pos());
    if (child == Image1 || child == LabelPos)
        PopupMenu1->popup(event->globalPos());
    else
        event->ignore();
}

// ---- list ----

void ZFLAGS::FillDefaults(TFrameZFlag &flag, int pos) const
{
    // Without settings the profiles are left untouched, which is why CreateFlag fills them with
    // bare values first. A missing carrier callback counts as distance 0.
    if (!Settings)
        return;
    const int onCarrier = DistYOnNositel ? DistYOnNositel() : 0;
    GripperDefaultPutRight(flag.PutProfile.Right, pos, *Settings, onCarrier);
    GripperDefaultPutLeft(flag.PutProfile.Left, pos, *Settings, onCarrier);
    GripperDefaultGetRight(flag.GetProfile.Right, pos, *Settings, onCarrier);
    GripperDefaultGetLeft(flag.GetProfile.Left, pos, *Settings, onCarrier);
}

TFrameZFlag *ZFLAGS::CreateFlag(QWidget *parent)
{
    auto *flag = new TFrameZFlag(parent);
    flag->Owner = this;
    flag->Window = Window;
    Adopt(flag, "FZFlag");
    BareProfile(flag->GetProfile, 1);
    BareProfile(flag->PutProfile, 0);
    // The defaults are worked out for position 200, as the flag has no place of its own yet.
    // Moving it with SetPos does not refresh them; SetDefaultProfiles does.
    FillDefaults(*flag, 200);
    return flag;
}

// Rewrites all flag sections under one lock, from erasing the old ones to writing the final count.
// The other keys of the ZahFlag section survive.
void ZFLAGS::SaveToIni(TFastIniFile &file) const
{
    auto hold = file.Lock();
    const int old = file.ReadInteger("ZahFlag", "ZahFlagCount", 0);
    for (int i = 0; i < old; ++i)
        file.EraseSection("ZahFlag" + std::to_string(i));
    // Profile sections of this or a former count, up to the first gap.
    for (int i = 0;; ++i) {
        const bool get = file.EraseSection("ZahFlagGet" + std::to_string(i));
        const bool put = file.EraseSection("ZahFlagPut" + std::to_string(i));
        // The search runs at least to the old count and then to the first number with neither
        // profile section. With an old count of 3 and leftover sections 3 and 4, it erases 0 to 4
        // and stops at 5.
        if (!get && !put && i >= old)
            break;
    }
    // The count is 0 while the sections are being written and gets its real value last, so
    // contents caught halfway read as no flags rather than as a partial set.
    file.WriteInteger("ZahFlag", "ZahFlagCount", 0);
    for (int i = 0; i < Count(); ++i) {
        const TFrameZFlag *flag = Get(i);
        const std::string n = std::to_string(i);
        file.WriteInteger("ZahFlag" + n, "Pos", flag->Pos);
        file.WriteInteger("ZahFlag" + n, "StopY", flag->Stop);
        WriteMotionProfile(flag->GetProfile, file, "ZahFlagGet" + n);
        WriteMotionProfile(flag->PutProfile, file, "ZahFlagPut" + n);
    }
    // An invalid time is not written, so a time already in the file stays there.
    if (MTime.isValid())
        file.WriteDateTime("ZahFlag", "MTime", MTime);
    file.WriteInteger("ZahFlag", "ZahFlagCount", Count());
}

// Replaces the list's flags by those of the file. Clear comes first, so the old flags are gone
// even if nothing can be read; a caller that must keep them loads into another list.
void ZFLAGS::LoadFromIni(TFastIniFile &file, QWidget *parent, FlagLoadProblems *problems)
{
    auto hold = file.Lock();
    Clear();
    const int n = file.ReadInteger("ZahFlag", "ZahFlagCount", 0);
    for (int i = 0; i < n; ++i) {
        const std::string section = "ZahFlag" + std::to_string(i);
        int stop = 0, pos = 0;
        bool sound = false;
        // A false result ends the loading, while a section that was read but is not sound costs
        // only its own flag.
        if (!ReadFlagSection(file, section, "StopY", stop, pos, sound, problems))
            break;
        if (!sound)
            continue;
        TFrameZFlag *flag = CreateFlag(parent);
        flag->SetPos(pos);
        flag->SetStop(stop);
        // Missing keys take the reader's own defaults, not the default sets.
        flag->GetProfile = MOTION_PROFILE{};
        flag->GetProfile.Get = 1;
        flag->PutProfile = MOTION_PROFILE{};
        // The number is the section's, not the flag's place in the list. If flag 1 is skipped,
        // flag 2 still reads ZahFlagGet2, and the next save renumbers it to 1.
        ReadMotionProfile(flag->GetProfile, file, "ZahFlagGet" + std::to_string(i));
        ReadMotionProfile(flag->PutProfile, file, "ZahFlagPut" + std::to_string(i));
    }
    // A missing time gives an invalid QDateTime, which SaveToIni recognises and does not write.
    MTime = file.ReadDateTime("ZahFlag", "MTime", QDateTime());
    Arrange();
}
