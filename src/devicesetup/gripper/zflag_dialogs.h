#pragma once
// The small modal dialogs of the gripper set-up window: one flag, the create-all wizard
// with the default profile sets every new flag gets, and the three extra gripper
// settings. They check nothing beyond their ranges; the window reads them back.
#include "devicesetup/gripper/zprofile_rules.h"

#include <QDialog>
#include <QPointer>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFastIniFile;
class TFrameDouble;

class TFormEditZFlag : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEditZFlag(QWidget *owner = nullptr);
    void AddStop(int stop);
    void ListBoxFlagsDblClick();

    QLineEdit *EditStop, *EditPos;
    QListWidget *ListBoxFlags;
    QPushButton *ButtonOk, *ButtonCancel;

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
};

class TZahMaster : public QDialog
{
    Q_OBJECT
public:
    // Reads the default sets from the file (the standard set for missing keys); OK
    // writes them back.
    explicit TZahMaster(QWidget *owner = nullptr, TFastIniFile *settings = nullptr);
    void SetUseLoading2(bool use);

    void SetSets(const ZDEFAULT_SETS &sets);
    ZDEFAULT_SETS Sets() const;
    // "Стандарт", a double click on one direction picture (0..3), the two scales.
    void ButtonStandartClick();
    void SetHalfStandard(int half);
    void SetScaled(double k, double m);
    void ButtonPlus1Click();
    void ButtonMinus1Click();
    void ButtonOkClick();

    TFastIniFile *Settings;
    QTabWidget *PageControl1;
    QLineEdit *EditOnNositel, *EditLoadingArea1, *EditFirst, *EditSizeY, *EditRaspakArea, *EditLoadingArea2;
    QLabel *LabelLoadingArea1, *LabelLoadingArea2;
    // [half][value]: values StartF, StartRazgon, TempF, TempRazgon, SlowF, SlowRazgon.
    TFrameDouble *Frames[4][6];
    QLabel *Images[4];
    QPushButton *ButtonStandart, *ButtonFast, *ButtonSlow, *ButtonPlus1, *ButtonMinus1, *ButtonOk;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
};

class TFormZAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TFormZAdd(QWidget *owner = nullptr);

    QSpinBox *UpDownZMin, *UpDownZMax, *UpDownDrumSm;
    QPushButton *ButtonOk, *ButtonCancel;
};

extern QPointer<TFormEditZFlag> FormEditZFlag;
extern QPointer<TZahMaster> ZahMaster;
extern QPointer<TFormZAdd> FormZAdd;
