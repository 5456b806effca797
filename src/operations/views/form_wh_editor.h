#pragma once

// The warehouse state editor "Редактор склада": the working copy above, the
// reference below, each a stored-state view over a private model. The window
// asks its questions and shows the views; WH_EDITOR does the editing.

#include "operations/views/visual_history.h"
#include "operations/views/wh_editor.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QToolButton;

class TFormWhEditor : public QMainWindow
{
    Q_OBJECT
public:
    // live: the model copied at opening (the program's WareHouse by default).
    explicit TFormWhEditor(QWidget *owner = nullptr, const WAREHOUSE *live = nullptr);
    ~TFormWhEditor() override;

    QWidget *Panel1 = nullptr, *Panel2 = nullptr;
    QWidget *PanelView1 = nullptr, *PanelView2 = nullptr; // the views' parents
    // Around each view's parent: floors that do not fit the half scroll.
    QScrollArea *ScrollView1 = nullptr, *ScrollView2 = nullptr;
    QWidget *PanelBtn1 = nullptr, *PanelBtn2 = nullptr;
    QToolButton *SpeedButtonOpen1 = nullptr, *SpeedButtonSave1 = nullptr, *SpeedButtonClear = nullptr,
                *SpeedButtonFind = nullptr, *SpeedButtonOpen2 = nullptr, *sSpeedButton2 = nullptr;
    QSpinBox *UpDownCounter = nullptr; // with its edit EditCount
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
    QAction *mExit = nullptr;

    WH_EDITOR &Logic() { return logic_; }
    TVisualHistory *LeftView() const { return left_.get(); }
    TVisualHistory *RightView() const { return right_.get(); }

    // Asked for a file name by the buttons: (save, reference half) -> path, empty to give up.
    std::function<QString(bool save, bool reference)> ChooseFile;

    void RefreshLeft();
    void RefreshRight();
    void CreateLeftView();

    // The buttons, with the file already chosen.
    void LoadWorkingFile(const QString &path);
    void LoadReferenceFile(const QString &path);
    bool SaveWorkingFile(const QString &path);
    bool SaveReferenceFile(const QString &path);

    void FormResize();
    bool FormCloseQuery();
    void mExitClick();
    void SpeedButtonOpen1Click();
    void SpeedButtonSave1Click();
    void SpeedButtonClearClick();
    void SpeedButtonFindClick();
    void SpeedButtonOpen2Click();
    void sSpeedButton2Click();

    // The closures of the views.
    void WorkingPress(const WHPOS &pos);
    void ReferencePress(const WHPOS &pos);
    void CargoEditRequest(int code, const WHPOS &pos);
    void CutPlace(const WHPOS &pos);
    void PastePlace(const WHPOS &pos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateRightView();
    QString AskFile(bool save, bool reference);

    WH_EDITOR logic_;
    std::unique_ptr<TVisualHistory> left_;
    std::unique_ptr<TVisualHistory> right_;
};

// Set while the editor is open.
extern QPointer<TFormWhEditor> FormWhEditor;

// Opens the editor modeless once; a second call raises the open one.
TFormWhEditor *OpenWhEditor(QWidget *owner);
