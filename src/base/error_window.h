#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

class QLabel;
class QPushButton;
class QTextEdit;
class QMenu;

// The error window: header, description and number of a catalogue code, with
// "  Продолжить" (OK: continue the cargo operation) and "  Остановить" (Cancel: stop).
class TFormError : public QDialog
{
    Q_OBJECT
public:
    explicit TFormError(QWidget *owner = nullptr);

    void SetError(int code);

    int ErrorCode = 0;
    QLabel *LabelHeader;
    QLabel *LabelErrorText;
    QLabel *LabelErrorNum;
    QPushButton *ButtonAdd;
    QPushButton *BitBtnOk;
    QPushButton *BitBtnCancel;

public slots:
    void ButtonAddClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The details window: the causes and operator actions of one code, line by line.
class TFormErrAdd : public QDialog
{
    Q_OBJECT
public:
    explicit TFormErrAdd(QWidget *owner = nullptr);
    ~TFormErrAdd() override;

    void SetDetails(const std::string &details);
    void AddDetailsLine(const std::string &line, int wordStart, int wordEnd);

    QTextEdit *RichEdit1;
    QPushButton *ButtonClose;
    QMenu *PopupMenu1;

public slots:
    void pmCopyClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;

private:
    bool hasLines_ = false;
};

// Set while the window exists.
extern QPointer<TFormError> FormError;
extern QPointer<TFormErrAdd> FormErrAdd;

// The opener's sequence: creates the window owned by owner, fills it, disables
// "  Продолжить" unless canContinue, shows it modally and frees it. True = continue.
bool ShowErrorWindow(QWidget *owner, int code, bool canContinue = true);
