/*
 * Draws each carrier flag as a small frame on a panel, turns mouse and menu actions on it into
 * calls to the owning window, and keeps the list of such frames. A frame holds its stop, position
 * and profile name and changes only its own look and position; driving, editing and deleting are
 * left to the window, and nothing is called while Window is null. The list fills itself from the
 * settings file by creating frames, and saves by turning them into plain records for the section
 * writer that .nflag files also use.
 */
#include "devicesetup/carrier/nflags.h"

#include "base/ini_file.h"
#include "base/pictures.h"
#include "base/shape.h"
#include "devicesetup/carrier/nflag_exchange.h"
#include "model/warehouse.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace
{

// The panel shows position v at x = v + 50 (the ruler, the rangefinder's and the
// exact-stop lines): the pole stands there, so the flag points at its position.
constexpr int PoleX = 50 - TFrameNFlag::LeftOffset;

} // namespace

TFrameNFlag::TFrameNFlag(QWidget *parent) : TFlagFrame(parent, LeftOffset, BaseTop, QSize(100, 57))
{
    setFrameShape(QFrame::NoFrame);
    Shape1 = new TShape(TShape::RoundRect, this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(0, 0, 100, 20);
    LabelName = new QLabel(this);
    LabelName->setObjectName("LabelName");
    LabelName->setGeometry(2, 0, 96, 20);
    LabelName->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    // Shifts the picture left by the pole's offset inside it, so that the pole itself lands on
    // PoleX.
    Image1->setGeometry(PoleX - FlagPoleX(24), 21, 24, 36);
    Image1->setPixmap(FlagPicture(QColor(0xFF, 0x40, 0x40), QSize(24, 36)));
    LabelPos = new QLabel(this);
    LabelPos->setObjectName("LabelPos");
    // Starting at 2 with a width of PoleX - 6, the text ends 4 pixels short of the pole.
    LabelPos->setGeometry(2, 24, PoleX - 6, 16);
    LabelPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Shape2 = new TShape(TShape::Circle, this);
    Shape2->setObjectName("Shape2");
    Shape2->setGeometry(64, 22, 34, 34);
    Shape2->SetBrushColor(QColor(0xFF, 0xFF, 0x80)); // 0x80FFFF as a Windows colour
    LabelStopX = new QLabel(this);
    LabelStopX->setObjectName("LabelStopX");
    LabelStopX->setGeometry(64, 22, 34, 34);
    LabelStopX->setAlignment(Qt::AlignCenter);
    QFont big = LabelStopX->font();
    big.setPixelSize(21);
    LabelStopX->setFont(big);
    // These labels let the mouse through, so the press reaches the frame, and Pressed finds out by
    // position which part was hit.
    for (QWidget *w : {static_cast<QWidget *>(LabelName), static_cast<QWidget *>(LabelPos),
                       static_cast<QWidget *>(LabelStopX), static_cast<QWidget *>(Image1)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // An entry keeps only which operation to call. Window is read when it runs, because CreateFlag
    // sets it after this constructor has built the menu.
    auto item = [this](const char *text, void (INFlagWindow::*operation)(TFrameNFlag *)) {
        return PopupMenu1->addAction(QString::fromUtf8(text), this, [this, operation] {
            AfterMenu([this, operation] {
                if (Window)
                    (Window->*operation)(this);
            });
        });
    };
    pmGoToFlag = item("Поехали к флагу", &INFlagWindow::GoToFlag);
    PopupMenu1->addSeparator();
    pmCreateCopy = item("Создать копию...", &INFlagWindow::CopyFlag);
    pmEditFlag = item("Изменить...", &INFlagWindow::EditFlag);
    pmDelete = item("Удалить", &INFlagWindow::DeleteFlag);
    PopupMenu1->addSeparator();
    pmToFlashFlag = item("Поехали к FLASH флагу", &INFlagWindow::GoToFlashFlag);
    pmCompareFlash = item("Сравнить с FLASH флагом", &INFlagWindow::RequestFlashCompare);
    pmGoToFlag->setObjectName("pmGoToFlag");
    pmCreateCopy->setObjectName("pmCreateCopy");
    pmEditFlag->setObjectName("pmEditFlag");
    pmDelete->setObjectName("pmDelete");
    pmToFlashFlag->setObjectName("pmToFlashFlag");
    pmCompareFlash->setObjectName("pmCompareFlash");
    ShowPos();
    UpdateView();
}

void TFrameNFlag::SetStop(int stop)
{
    StopX = stop;
    LabelStopX->setText(QString::number(stop));
}

void TFrameNFlag::SetProfileName(const std::string &name)
{
    ProfileName = name;
    LabelName->setText(QString::fromStdString(name));
}

void TFrameNFlag::SetColor(const QColor &colour)
{
    Colour = colour;
    UpdateView();
}

void TFrameNFlag::UpdateView()
{
    LabelName->setText(QString::fromStdString(ProfileName));
    // Selection only covers the profile's colour with green; Colour is kept and shows again once
    // Selected is cleared and the view updated.
    Shape1->SetBrushColor(Selected ? QColor(0x00, 0xFF, 0x00) : Colour);
    LabelStopX->setText(QString::number(StopX));
}

void TFrameNFlag::ShowPos()
{
    LabelPos->setText(QString::number(Pos));
}

// Compares the flag's stop with that of each row on the floor; a warehouse without rows gives
// false.
bool TFrameNFlag::IsOnFloor(const WAREHOUSE &warehouse, int floor) const
{
    for (int x = 0; x < warehouse.Size.x; ++x)
        if (warehouse.GetRowStopX(x, floor) == StopX)
            return true;
    return false;
}

// Tries the cases from special to general, and their order matters: presses with a modifier or the
// middle button come before the plain left ones, and dragging is what remains.
void TFrameNFlag::Pressed(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    const Qt::KeyboardModifiers mods = event->modifiers();
    QWidget *child = ComponentAt(at);
    // No button is checked, so a right press with Ctrl drives to the flag as well;
    // contextMenuEvent relies on this.
    if (child == Image1 && (mods & Qt::ControlModifier)) {
        if (Window)
            Window->GoToFlag(this);
        return;
    }
    // Must stand before the plain left press on the name, or Alt with the left button would select
    // the flag instead of nudging it.
    if (child == LabelName &&
        (button == Qt::MiddleButton || (button == Qt::LeftButton && (mods & Qt::AltModifier)))) {
        // The half of the frame that was hit gives the direction: in a frame 100 wide, x = 49
        // moves the flag by -1 and x = 50 by +1.
        SetPos(Pos + (at.x() < width() / 2 ? -1 : 1));
        if (Window)
            Window->FlagsMoved();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (child == LabelName) {
        if (Window)
            Window->SelectFlag(this);
        return;
    }
    // The number label covers the circle exactly, so either may be reported as hit.
    if (child == LabelStopX || child == Shape2) {
        if (Window)
            Window->EditFlag(this);
        return;
    }
    // What is left is a left press on any other part, such as the flag picture without Ctrl or the
    // position text.
    StartDrag(at);
}

// Ends a drag with the same notice to the window as a one-step nudge.
void TFrameNFlag::AfterDrag()
{
    if (Window)
        Window->FlagsMoved();
}

void TFrameNFlag::contextMenuEvent(QContextMenuEvent *event)
{
    // With Ctrl held the press itself has sent the carrier to the flag.
    if (ComponentAt(event->pos()) == Image1) {
        // With Ctrl the event stays accepted though nothing opens, so the panel's menu does not
        // appear either.
        if (!(event->modifiers() & Qt::ControlModifier))
            PopupMenu1->popup(event->globalPos());
    } else {
        event->ignore(); // the flags panel's own menu
    }
}

// ---- list ----

TFrameNFlag *NFLAGS::CreateFlag(QWidget *panel)
{
    // The panel becomes the frame's Qt parent, and Window is handed over so that the frame's
    // actions have a receiver.
    auto *flag = new TFrameNFlag(panel);
    flag->Window = Window;
    Adopt(flag, "FNFlag");
    return flag;
}

// A stop that has no flag counts as not current.
bool NFLAGS::IsStopCurrent(int stop) const
{
    const TFrameNFlag *flag = FindByStop(stop);
    return flag && flag->Selected;
}

// Gives 0 for an empty list; frames 100 wide at x = 30 and x = 200 give 300.
int NFLAGS::GetRightEdge() const
{
    int edge = 0;
    for (const TFlagFrame *f : Frames())
        edge = std::max(edge, f->x() + f->width());
    return edge;
}

int NFLAGS::GetBottomEdge() const
{
    int edge = 0;
    for (const TFlagFrame *f : Frames())
        edge = std::max(edge, f->y() + f->height());
    return edge;
}

void NFLAGS::SaveToIni(TFastIniFile &file) const
{
    WriteFlagSections(file, Snapshot(), MTime);
}

std::vector<CARRIER_FLAG> NFLAGS::Snapshot() const
{
    std::vector<CARRIER_FLAG> out;
    // The braces fill CARRIER_FLAG in its declared order. Stop and Pos are both int, so swapping
    // them would still compile.
    for (int i = 0; i < Count(); ++i)
        out.push_back({Get(i)->StopX, Get(i)->Pos, Get(i)->ProfileName});
    return out;
}

// Follows the same section rules as ReadFlagSetFromIni but builds frames. The old flags go first,
// so a file without flags leaves the list empty.
void NFLAGS::LoadFromIni(TFastIniFile &file, QWidget *panel, FlagLoadProblems *problems)
{
    auto hold = file.Lock();
    Clear();
    const int n = file.ReadInteger("NosFlag", "NosFlagCount", 0);
    for (int i = 0; i < n; ++i) {
        const std::string section = "NosFlag" + std::to_string(i);
        int stop = 0, pos = 0;
        bool sound = false;
        if (!ReadFlagSection(file, section, "StopX", stop, pos, sound, problems))
            break;
        if (!sound)
            continue;
        TFrameNFlag *flag = CreateFlag(panel);
        flag->SetProfileName(file.ReadString(section, "PName", ""));
        flag->SetPos(pos);
        flag->SetStop(stop);
    }
    MTime = file.ReadDateTime("NosFlag", "MTime", QDateTime());
    // Done once, after all the frames have their positions.
    Arrange();
}
