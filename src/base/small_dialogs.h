#pragma once

#include "base/prompt.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Confirmation window "Подтверждение действия": the opener fills LabelInfo.
class TFormAsk : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAsk(QWidget *owner = nullptr);
    QLabel *LabelTitle;
    QLabel *LabelInfo;
    QPushButton *ButtonOk;
    QPushButton *ButtonCancel;
};

// One number, shown with one decimal; OK accepts, Escape refuses.
class TFormInFloat : public QDialog
{
    Q_OBJECT
public:
    explicit TFormInFloat(QWidget *owner = nullptr);

    void SetValue(double value); // clamped into [Min, Max], NaN counts as Min
    double GetValue() const;     // as typed, either decimal sign, not clamped

    double Max = 100.0;
    double Min = 0.0;
    // The window's caption is its question; it is also shown inside, whole, where a narrow
    // title bar would cut it.
    QLabel *LabelQuestion;
    QLineEdit *Edit1;
    QPushButton *ButtonOk;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// One line of text; used through InputText.
class TFormInpText : public QDialog
{
    Q_OBJECT
public:
    explicit TFormInpText(QWidget *owner = nullptr);
    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *ButtonOk;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// "О программе" with the version of the build.
class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *owner = nullptr);
    QLabel *LabelVer;
    QPushButton *ButtonClose;
};

// A caption, an edit and up/down arrows for one decimal value inside a set-up window.
class TFrameDouble : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameDouble(QWidget *parent = nullptr);
    ~TFrameDouble() override;

    void SetValue(double value); // clamped into [Min, Max], NaN counts as Min
    void AddValue(double delta);

    double Value = 0.0;
    double Max = 100.0;
    double Min = 0.0;
    QLabel *Label1;
    QLineEdit *Edit1;
    QWidget *UpDown1;
    QToolButton *UpButton;
    QToolButton *DownButton;

signals:
    void ValueChanged(double value);

public slots:
    void UpDown1Click(bool up);
    void Edit1Change(const QString &text);
};

extern QPointer<TFormAsk> FormAsk;
extern QPointer<TFormInFloat> FormInFloat;
extern QPointer<TFormInpText> FormInpText;
extern QPointer<TFormAbout> FormAbout;

// Asks for one line of text; on OK the edited text is written back and true returned,
// otherwise the text is left as it was.
bool InputText(QWidget *owner, UiText caption, UiText prompt, std::string &text);
bool InputText(QWidget *owner, UiText caption, UiText prompt, QString &text);

// Asks the confirmation question of TFormAsk; true for "Выполнить".
bool AskConfirmation(QWidget *owner, UiText question);

// The program's version (there is no version resource: it comes from the build).
bool GetFileVersion(const std::string &fileName, unsigned short &major, unsigned short &minor,
                    unsigned short &release, unsigned short &build);
