#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QPushButton;

// Which container (1..4) or the pallet (0) to fetch; -1 cancels. Answers through Result.
class TFormSelectCont : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSelectCont(QWidget *owner = nullptr);

    // The tag of the pressed button; -1 until one is pressed, so a window closed by its
    // frame cancels.
    int Result = -1;

    QPushButton *sButtonPaleta; // tag 0
    QPushButton *sButton1;      // tags 1..4
    QPushButton *sButton2;
    QPushButton *sButton3;
    QPushButton *sButton4;
    QPushButton *sButtonCancel; // tag -1

public slots:
    void sButtonPaletaClick(); // the handler of all six buttons
};

extern QPointer<TFormSelectCont> FormSelectCont;

// Modal; caption and the pallet button's text given by the caller (empty keeps "Выбор" and
// "Палета"). 0..4, or -1 for "Отмена" and a window closed by its frame.
int SelectContainer(QWidget *owner, const std::string &caption = {}, const std::string &paletaCaption = {});
