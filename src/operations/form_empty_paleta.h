#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QLabel;
class QPushButton;

// Modeless, on top: the pallet brought out holds nothing; remove it or send it back. The
// order queue polls Answer on its steps. The window frees itself when closed.
class TFormEmptyPaleta : public QDialog
{
    Q_OBJECT
public:
    static constexpr int AnswerRemove = 1;
    static constexpr int AnswerToStore = 2;

    explicit TFormEmptyPaleta(QWidget *owner = nullptr);
    ~TFormEmptyPaleta() override;

    int Answer = 0; // 0 none yet, 1 "Удалить", 2 "На склад"

    QLabel *LabelMsg; // set by the opener
    QLabel *sLabel2;
    QPushButton *ButtonReady;  // "Удалить"
    QPushButton *ButtonCancel; // "На склад"

public slots:
    void ButtonReadyClick();
    void ButtonCancelClick();
};

extern QPointer<TFormEmptyPaleta> FormEmptyPaleta;

// Closes an open instance, then creates one with LabelMsg := message, shows and returns it.
TFormEmptyPaleta *OpenEmptyPaleta(QWidget *owner, const std::string &message);
