/*
 * Shows the usage kind of one place as a picture and changes it from a menu. The constructor makes
 * one checkable action per kind; a choice runs through Chosen into SetUsage, which writes the
 * place, swaps the picture and moves the tick, and then on to the callback. The place is held by
 * plain pointer and not freed here, so it must outlive the frame or be replaced through SetPlace.
 */
#include "operations/views/frame_set_paleta.h"

#include "model/warehouse.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <array>

namespace
{

// The index is the kind. The action names and pointers in the constructor follow the same order,
// so a change here has to be made there too.
const std::array<const char *, 4> kUsageNames = {"Не использовать", "Использовать редко", "Обычное хранение",
                                                 "Частое использование"};

// The picture opens the menu on a right press.
class TUsageImage : public QLabel
{
public:
    TUsageImage(QWidget *parent, QMenu *menu) : QLabel(parent), menu_(menu) {}

protected:
    void contextMenuEvent(QContextMenuEvent *e) override { menu_->popup(e->globalPos()); }

private:
    QMenu *menu_;
};

} // namespace

TFrameSetPaleta::TFrameSetPaleta(QWidget *owner, PALETA *place, std::vector<QPixmap> images)
    : QFrame(owner), images_(std::move(images)), place_(place)
{
    setObjectName(QStringLiteral("FrameSetPaleta"));
    setFixedSize(52, 36);
    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(rect());
    PopupMenuFrSetPaleta = new QMenu(this);
    PopupMenuFrSetPaleta->setObjectName(QStringLiteral("PopupMenuFrSetPaleta"));
    auto *group = new QActionGroup(this);
    // Optional allows no tick at all, which is the state for a kind outside 0..3. Choosing the
    // ticked item again unticks it, and SetUsage then ticks it back.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::array<const char *, 4> names = {"pmUnused", "pmSeldom", "pmNormal", "pmOften"};
    std::array<QAction **, 4> items = {&pmUnused, &pmSeldom, &pmNormal, &pmOften};
    for (int k = 0; k < 4; ++k) {
        QAction *a = PopupMenuFrSetPaleta->addAction(QString::fromUtf8(kUsageNames[k]));
        a->setObjectName(QString::fromLatin1(names[k]));
        a->setCheckable(true);
        group->addAction(a);
        // triggered comes from a user's choice and not from setChecked, so the ticks set in
        // SetUsage do not lead back into Chosen.
        connect(a, &QAction::triggered, this, [this, k] { Chosen(k); });
        *items[k] = a;
    }
    Image1 = new TUsageImage(this, PopupMenuFrSetPaleta);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(2, 2, 48, 32);
    if (place_)
        SetUsage(place_->Kind);
}

void TFrameSetPaleta::SetPlace(PALETA *place)
{
    place_ = place;
    if (place_)
        SetUsage(place_->Kind);
}

int TFrameSetPaleta::GetUsage() const
{
    return place_ ? place_->Kind.Load() : 0;
}

void TFrameSetPaleta::SetUsage(int kind)
{
    if (place_)
        place_->Kind = kind;
    // The picture depends on how many images were supplied, the tick on the four kinds: with two
    // images, kind 3 clears the picture but still ticks pmOften.
    if (kind >= 0 && kind < static_cast<int>(images_.size()))
        Image1->setPixmap(images_[static_cast<size_t>(kind)]);
    else
        Image1->clear();
    const std::array<QAction *, 4> items = {pmUnused, pmSeldom, pmNormal, pmOften};
    for (int k = 0; k < 4; ++k)
        items[k]->setChecked(k == kind);
}

void TFrameSetPaleta::Chosen(int kind)
{
    // The kind is written first, so the callback already finds the new one in the place.
    SetUsage(kind);
    if (OnUsageChanged)
        OnUsageChanged(place_);
}

QString TFrameSetPaleta::Hint() const
{
    if (!place_)
        return {};
    // Read once, so that the range test and the name lookup use the same value.
    const int kind = place_->Kind;
    std::string hint = "Тип: ";
    if (kind >= 0 && kind < 4)
        hint += std::string(kUsageNames[kind]) + "\n";
    // Positions count from 0 and are shown from 1: Pos (0, 4) reads as row 1, place 5. Stop
    // numbers appear as stored.
    hint += "Ряд = " + std::to_string(place_->Pos.x + 1) + "   Место = " + std::to_string(place_->Pos.y + 1) +
            "\nНомер остановки по X = " + std::to_string(place_->StopX.Load()) +
            "\nНомер остановки по Y = " + std::to_string(place_->StopY.Load());
    return QString::fromStdString(hint);
}

void TFrameSetPaleta::UpdateHint()
{
    // The tooltip is fixed text, so it has to be set again after the place or its data changes.
    Image1->setToolTip(Hint());
}
