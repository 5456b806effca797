#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

// Tool windows of the set-up windows. Each is shown without blocking, frees itself when
// closed, and its global pointer (a QPointer) is null whenever the window does not exist.
// The control thread fills them through blocking queued calls made in the UI thread.
class TToolWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TToolWindow(QWidget *owner);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Progress windows of running jobs have no cancel button: a stray Escape must not
    // close them, since closing breaks the job.
    bool escapeCloses_ = true;
};

// Link quality and poll interval.
class TFormQ : public TToolWindow
{
    Q_OBJECT
public:
    explicit TFormQ(QWidget *owner = nullptr);
    void SetQuality(int percent);
    void SetInterval(int ms);
    int GetInterval() const;

    QLabel *Panel2;
    QSlider *TrackBar1;
    QLabel *Label1;
    QPushButton *ButtonClose;

public slots:
    void TrackBar1Change(int position);
};

// One value of a controller (firmware version, drum values).
class TFormVersion : public TToolWindow
{
    Q_OBJECT
public:
    explicit TFormVersion(QWidget *owner = nullptr);
    QLabel *Label1;
    QPushButton *ButtonClose;
};

// The controller's restart count.
class TFormResetCounter : public TToolWindow
{
    Q_OBJECT
public:
    explicit TFormResetCounter(QWidget *owner = nullptr);
    QLabel *sLabel1;
    QPushButton *ButtonClose;
};

// Progress of writing settings into a controller.
class TFormToAdam : public TToolWindow
{
    Q_OBJECT
public:
    explicit TFormToAdam(QWidget *owner = nullptr);

    // The control thread's texts; a negative progress hides the bar.
    void SetClearFlashText(const QString &text);
    void SetClearFlashColor(const QColor &colour);
    void SetStateText(const QString &text);
    void SetStateColor(const QColor &colour);
    void SetButtonCaption(const QString &text);
    void SetProgress(int position, int maximum);
    bool FrameShown() const;

    QLabel *LabelInfo;
    QLabel *LabelClearFlash;
    QLabel *LabelState;
    QProgressBar *ProgressBar1;
    QLabel *ImageDrive;
    QLabel *ImageZahvat;
    QLabel *ImageNositel;
    QFrame *ShapeEnd;
    QPushButton *ButtonClose;
    QTimer *Timer1;

public slots:
    void Timer1Timer();

private:
    bool frameOn_ = true;
};

// Progress with a break button: "Прервать" sets Break while the job runs and closes the
// window once it has finished.
class TFormProgressBase : public TToolWindow
{
    Q_OBJECT
public:
    explicit TFormProgressBase(QWidget *owner);

    void SetFinished(); // Finished, the button reads "Закрыть"
    bool FrameShown() const;

    bool Finished = false;
    bool Break = false;
    QProgressBar *ProgressBar1;
    QFrame *Shape1;
    QPushButton *ButtonBreak;
    QTimer *Timer1;

public slots:
    void ButtonBreakClick();
    void Timer1Timer();

protected:
    QFrame *ButtonArea();

private:
    bool frameOn_ = false;
};

class TFormProgress : public TFormProgressBase
{
    Q_OBJECT
public:
    explicit TFormProgress(QWidget *owner = nullptr);
    QLabel *Label1;
    QLabel *Label2;
};

class TFormProgressUpdate : public TFormProgressBase
{
    Q_OBJECT
public:
    explicit TFormProgressUpdate(QWidget *owner = nullptr);
    // Bar and "<n> %"; returns true when the user asked to break the job.
    bool SetProgress(int percent);
    QLabel *Label1;
    QLabel *LabelProc;
};

extern QPointer<TFormQ> FormQ;
extern QPointer<TFormVersion> FormVersion;
extern QPointer<TFormResetCounter> FormResetCounter;
extern QPointer<TFormToAdam> FormToAdam;
extern QPointer<TFormProgress> FormProgress;
extern QPointer<TFormProgressUpdate> FormProgressUpdate;
