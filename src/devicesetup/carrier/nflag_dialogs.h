#pragma once
// The small modal dialogs of the carrier set-up window: one flag, the create-all wizard
// and the extra carrier settings. They check nothing; the window reads them back.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFrameDouble;

class TFormEditNFlag : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEditNFlag(QWidget *owner = nullptr);
    // Appends the stop unless an item already reads as that number.
    void AddStop(int stop);
    void ListBoxFlagsDblClick();

    QLineEdit *EditStop;
    QLineEdit *EditPos;
    QComboBox *ComboBoxProf;
    QListWidget *ListBoxFlags;
    QPushButton *ButtonOk;
    QPushButton *ButtonCancel;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
};

class TNosMaster : public QDialog
{
    Q_OBJECT
public:
    explicit TNosMaster(QWidget *owner = nullptr);
    // Shows the second loading reading and names the first "... погрузки 1".
    void SetUseLoading2(bool use);

    QLineEdit *EditOnLift;
    QLineEdit *EditLoadingArea1;
    QLineEdit *EditLoadingArea2;
    QLineEdit *EditFirst;
    QLineEdit *EditSizeX;
    QLabel *LabelLoadingArea1;
    QLabel *LabelLoadingArea2;
    QPushButton *ButtonOk;
};

class TFormNosAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TFormNosAdd(QWidget *owner = nullptr);
    // The controller keeps 4 .. 50 %: a value outside is shown held to that range.
    void SetExitSpeed(double percent);
    double GetExitSpeed() const;
    void SetUseDrum(bool use);
    bool GetUseDrum() const;

    TFrameDouble *FrameDouble1;
    QCheckBox *CheckBoxUseDrum;
    QPushButton *ButtonOk;
    QPushButton *ButtonCancel;
};

extern QPointer<TFormEditNFlag> FormEditNFlag;
extern QPointer<TNosMaster> NosMaster;
extern QPointer<TFormNosAdd> FormNosAdd;
