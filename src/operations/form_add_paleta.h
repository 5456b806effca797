#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// Modeless, on top: the order queue asks for a new pallet in the loading zone and polls the
// ready flag on its steps. The window frees itself when closed.
class TFormAddPaleta : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAddPaleta(QWidget *owner = nullptr);
    ~TFormAddPaleta() override;

    bool Ready = false;

    QLabel *sLabel1;
    QPushButton *ButtonReady;  // "Готово": Ready := true, the window stays
    QPushButton *ButtonCancel; // "Отмена": closes

public slots:
    void ButtonReadyClick();
    void ButtonCancelClick();
};

extern QPointer<TFormAddPaleta> FormAddPaleta;

// Closes an open instance, then creates, shows and returns a new one (FormAddPaleta).
TFormAddPaleta *OpenAddPaleta(QWidget *owner);
