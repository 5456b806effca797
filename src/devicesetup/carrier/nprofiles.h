#pragma once
// The carrier's named motion profiles, each a coloured tile on the carrier window's
// profiles panel; a flag names its profile and shows the tile's colour. Stored in the
// settings file as [NosProfile] and [NosProfile<i>], where the control thread finds a
// flag's profile by its name.
#include "control/motion_profile.h"

#include <QColor>
#include <QFrame>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TFastIniFile;
class TFrameNProfile;
class TShape;

// What the carrier set-up window does for a tile's presses and menu items.
class INProfileWindow
{
public:
    virtual ~INProfileWindow() = default;
    virtual void SelectProfile(TFrameNProfile *tile) = 0;
    virtual void EditProfile(TFrameNProfile *tile) = 0;
    virtual void RenameProfile(TFrameNProfile *tile) = 0;
    virtual void DeleteProfile(TFrameNProfile *tile) = 0;
    virtual void AssignProfileToCurrentFlag(TFrameNProfile *tile) = 0;
};

// The eight tile colours, by list index modulo 8.
QColor ProfileColour(int index);

// One profile as a 113 x 25 tile.
class TFrameNProfile : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameNProfile(QWidget *parent);

    void SetColor(const QColor &colour);
    void UpdateView();
    bool IsSelected() const { return Selected; }

    bool Selected = false;
    QColor Colour{Qt::white};
    MOTION_PROFILE Profile; // both halves on the carrier defaults, named "Без имени"
    INProfileWindow *Window = nullptr;

    TShape *Shape1;
    QLabel *Label1;
    QMenu *PopupMenu1;
    QAction *pmRename, *pmDelete, *pmEditProfile, *pmToFlag;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void Edit();
};

class NUPROFILES
{
public:
    NUPROFILES() = default;
    NUPROFILES(const NUPROFILES &) = delete;
    NUPROFILES &operator=(const NUPROFILES &) = delete;
    ~NUPROFILES() { Clear(); }

    // A new tile on the panel, component name "FNProfile" + number, named NewProfileName().
    TFrameNProfile *AddProfile(QWidget *panel);
    void Add(TFrameNProfile *tile);
    // "Обычный" when free, else "Новый " + the smallest free k >= 1.
    std::string NewProfileName() const;
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(Tiles.size()); }
    TFrameNProfile *GetProfile(int index) const;
    int IndexOf(const TFrameNProfile *tile) const;
    // Exact comparison: letter case counts.
    int IndexOfName(const std::string &name) const;
    bool Exists(const std::string &name) const { return IndexOfName(name) >= 0; }
    void ToggleSelect(TFrameNProfile *tile);
    TFrameNProfile *GetSelected() const;
    void Recolor();
    // The colour of the first tile of that name; white when none has it.
    QColor ColorOfProfile(const std::string &name) const;

    // Under one hold of the file's lock.
    void SaveToIni(TFastIniFile &file) const;
    // The profiles as plain data, in list order.
    std::vector<MOTION_PROFILE> Snapshot() const;
    void LoadFromIni(TFastIniFile &file, QWidget *panel);

    std::vector<TFrameNProfile *> Tiles;
    int NameCounter = 0;
    INProfileWindow *Window = nullptr;
};
