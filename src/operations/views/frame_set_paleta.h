#pragma once

// The usage class of one place, as the warehouse set-up window shows it: a
// picture of the place's kind and a menu that changes it.

#include <QFrame>
#include <QPixmap>
#include <functional>
#include <vector>

class PALETA;
class QAction;
class QLabel;
class QMenu;

class TFrameSetPaleta : public QFrame
{
    Q_OBJECT
public:
    // images: one picture per kind 0..3, supplied by the creating window.
    TFrameSetPaleta(QWidget *owner, PALETA *place, std::vector<QPixmap> images);

    QWidget *Shape1 = nullptr;
    QLabel *Image1 = nullptr;
    QMenu *PopupMenuFrSetPaleta = nullptr;
    QAction *pmUnused = nullptr, *pmSeldom = nullptr, *pmNormal = nullptr, *pmOften = nullptr;

    PALETA *Place() const { return place_; }
    void SetPlace(PALETA *place);
    // The place's kind, 0 without a place.
    int GetUsage() const;
    // Writes the kind into the place, shows its picture and ticks its item.
    void SetUsage(int kind);
    void UpdateHint();
    QString Hint() const;

    // Called with the place after an item of the menu changed its kind.
    std::function<void(PALETA *)> OnUsageChanged;

private:
    void Chosen(int kind);

    std::vector<QPixmap> images_;
    PALETA *place_;
};
