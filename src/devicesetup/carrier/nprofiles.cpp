/*
 * Shows motion profiles as coloured tiles and keeps them in an ordered list that can be edited,
 * selected, saved and loaded. A tile handles the mouse and its menu but leaves the work to Window,
 * which AddProfile copies from the list into the tile. List order decides each tile's colour, so
 * adding and deleting both recolour. Names link a profile to its users, and new tiles get a name
 * not yet in the list.
 */
#include "devicesetup/carrier/nprofiles.h"

#include "base/color_line.h"
#include "base/ini_file.h"
#include "base/shape.h"
#include "devicesetup/carrier/nflag_exchange.h"
#include "devicesetup/flag_strip.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

QColor ProfileColour(int index)
{
    static const uint32_t colours[8] = {0xFFFFFF, 0xFFE2C6, 0xDFDFFF, 0xCEFFFF,
                                        0xFFDFFF, 0xC4E1FF, 0xE7FFCE, 0xF3F3F3};
    // The second modulo brings negative indexes into range, since C++ keeps the sign of the
    // remainder: -1 gives -1 + 8 = 7, and 9 gives 9 + 8 = 17, then 1.
    return WinColorToQColor(colours[((index % 8) + 8) % 8]);
}

TFrameNProfile::TFrameNProfile(QWidget *parent) : QFrame(parent)
{
    resize(113, 25);
    Shape1 = new TShape(TShape::RoundRect, this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(0, 0, 113, 25);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(2, 0, 109, 25);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setToolTip("Профиль движения носителя...");
    // The label lets the mouse through to what lies beneath it, so the tile needs the same tooltip
    // itself.
    Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(Label1->toolTip());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Each item runs once its menu is done: deleting the tile frees the menu too.
    auto item = [this](const char *text, std::function<void()> operation) {
        return PopupMenu1->addAction(text, this, [this, operation] { AfterMenuOf(this, operation); });
    };
    pmRename = item("Переименовать", [this] {
        if (Window)
            Window->RenameProfile(this);
    });
    PopupMenu1->addSeparator();
    pmDelete = item("Удалить", [this] {
        if (Window)
            Window->DeleteProfile(this);
    });
    PopupMenu1->addSeparator();
    pmEditProfile = item("Изменить", [this] { Edit(); });
    PopupMenu1->addSeparator();
    pmToFlag = item("Назначить текущему флагу остановки", [this] {
        if (Window)
            Window->AssignProfileToCurrentFlag(this);
    });
    pmRename->setObjectName("pmRename");
    pmDelete->setObjectName("pmDelete");
    pmEditProfile->setObjectName("pmEditProfile");
    pmToFlag->setObjectName("pmToFlag");

    Profile.Name = "Без имени";
    SetDefaultProfileHalf(Profile.Right);
    SetDefaultProfileHalf(Profile.Left);
    UpdateView();
}

// The colour is remembered even while green marks the tile as selected, so it reappears on
// deselection.
void TFrameNProfile::SetColor(const QColor &colour)
{
    Colour = colour;
    Shape1->SetBrushColor(Selected ? QColor(0x00, 0xFF, 0x00) : Colour);
}

void TFrameNProfile::UpdateView()
{
    Label1->setText(QString::fromStdString(Profile.Name));
    Shape1->SetBrushColor(Selected ? QColor(0x00, 0xFF, 0x00) : Colour);
}

// The tile must survive EditProfile, because its members are used afterwards. It always ends
// unselected, and UpdateView picks up a changed name.
void TFrameNProfile::Edit()
{
    if (Window)
        Window->EditProfile(this);
    Selected = false;
    UpdateView();
}

void TFrameNProfile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && Window)
        Window->SelectProfile(this);
    event->accept();
}

// Qt sends an ordinary press before the double click, so SelectProfile has already run once; Edit
// then drops the selection.
void TFrameNProfile::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Edit();
    event->accept();
}

void TFrameNProfile::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

// ---- list ----

TFrameNProfile *NUPROFILES::AddProfile(QWidget *panel)
{
    auto *tile = new TFrameNProfile(panel);
    tile->Window = Window;
    tile->move(0, 0);
    tile->show();
    Add(tile);
    tile->setObjectName("FNProfile" + QString::number(NameCounter));
    ++NameCounter;
    // The tile is already in the list here under its constructor name, which matches neither
    // naming pattern and so blocks no candidate.
    tile->Profile.Name = NewProfileName();
    tile->UpdateView();
    return tile;
}

// The list takes ownership: Delete frees the tile. The parent panel would free it too, so tiles
// must leave the list before the panel is destroyed.
void NUPROFILES::Add(TFrameNProfile *tile)
{
    Tiles.push_back(tile);
    Recolor();
}

std::string NUPROFILES::NewProfileName() const
{
    if (!Exists("Обычный"))
        return "Обычный";
    // Ends because the list is finite: with "Обычный", "Новый 1" and "Новый 3" taken, it returns
    // "Новый 2".
    for (int k = 1;; ++k) {
        const std::string name = "Новый " + std::to_string(k);
        if (!Exists(name))
            return name;
    }
}

void NUPROFILES::Delete(int index)
{
    TFrameNProfile *tile = GetProfile(index);
    if (!tile)
        return;
    Tiles.erase(Tiles.begin() + index);
    delete tile;
    // Later tiles have moved up by one, so the tile that was at index 3 takes colour 2 when index
    // 2 is deleted.
    Recolor();
}

void NUPROFILES::Clear()
{
    while (!Tiles.empty())
        Delete(0);
}

TFrameNProfile *NUPROFILES::GetProfile(int index) const
{
    return index >= 0 && index < Count() ? Tiles[static_cast<size_t>(index)] : nullptr;
}

int NUPROFILES::IndexOf(const TFrameNProfile *tile) const
{
    const auto it = std::find(Tiles.begin(), Tiles.end(), tile);
    return it == Tiles.end() ? -1 : static_cast<int>(it - Tiles.begin());
}

int NUPROFILES::IndexOfName(const std::string &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Tiles[static_cast<size_t>(i)]->Profile.Name == name)
            return i;
    return -1;
}

// Keeps at most one tile selected. Passing the selected tile clears it, and passing a tile outside
// the list, or null, clears all.
void NUPROFILES::ToggleSelect(TFrameNProfile *tile)
{
    for (TFrameNProfile *t : Tiles) {
        t->Selected = t == tile ? !t->Selected : false;
        t->UpdateView();
    }
}

TFrameNProfile *NUPROFILES::GetSelected() const
{
    for (TFrameNProfile *t : Tiles)
        if (t->Selected)
            return t;
    return nullptr;
}

void NUPROFILES::Recolor()
{
    for (int i = 0; i < Count(); ++i)
        Tiles[static_cast<size_t>(i)]->SetColor(ProfileColour(i));
}

QColor NUPROFILES::ColorOfProfile(const std::string &name) const
{
    const int i = IndexOfName(name);
    // The not-found index must be caught here, as ProfileColour(-1) would wrap to the last colour.
    return i < 0 ? ProfileColour(0) : ProfileColour(i);
}

void NUPROFILES::SaveToIni(TFastIniFile &file) const
{
    WriteProfileSections(file, Snapshot());
}

std::vector<MOTION_PROFILE> NUPROFILES::Snapshot() const
{
    std::vector<MOTION_PROFILE> out;
    for (const TFrameNProfile *tile : Tiles)
        out.push_back(tile->Profile);
    return out;
}

// Replaces the whole list, even when the stored count is zero. Reading stops at the first gap: a
// count of 5 with sections 0, 1 and 3 loads two profiles. The named lock object holds the file
// until the function returns.
void NUPROFILES::LoadFromIni(TFastIniFile &file, QWidget *panel)
{
    auto hold = file.Lock();
    Clear();
    const int n = file.ReadInteger("NosProfile", "NosProfileCount", 0);
    for (int i = 0; i < n; ++i) {
        const std::string section = "NosProfile" + std::to_string(i);
        if (!file.SectionExists(section))
            break;
        TFrameNProfile *tile = AddProfile(panel);
        ReadMotionProfile(tile->Profile, file, section);
        // AddProfile has already shown a generated name, so the label must be refreshed after the
        // stored one is read.
        tile->UpdateView();
    }
}
