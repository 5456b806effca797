#pragma once

// "Основные настройки": the window in which the commissioning engineer edits the
// settings record. It applies nothing itself: the set-up bar fills it, shows it
// and applies what it hands back. Only the terminal address button, the floor-grid
// page ("Палетоместа", wh_setup_floor.cpp) and the two database buttons act at once.

#include "model/setup_params.h"
#include "operations/warehouse_setup_apply.h"
#include "platform/serial_port.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class PALETA;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TERMINAL;
class TFrameLoadingEditor;
class TFrameSetPaleta;
class TPgDatabase;
class WAREHOUSE;

class TWhSetup : public QDialog, public IWarehouseSetupWindow
{
    Q_OBJECT
public:
    explicit TWhSetup(QWidget *owner, WAREHOUSE &model);
    ~TWhSetup() override;

    // IWarehouseSetupWindow
    void SetSettings(const SETUP_PARAMS &p) override;
    void GetSettings(SETUP_PARAMS &p) override;
    void SetOrderCounterText(const std::string &text) override;
    std::string OrderCounterText() const override;
    void SetOrderTemplateText(const std::string &text) override;
    std::string OrderTemplateText() const override;
    bool ShowModal() override;

    // What the window reaches besides its record; the opener sets them.
    SETUP_PARAMS *SettingsInForce = &SetupParams; // exported to the database
    TPgDatabase *Db = nullptr;                    // null: the data module's connection
    TERMINAL *Terminal = nullptr;                 // the main window's terminal link
    std::function<bool()> Busy;                   // default: IsOperationBusy of the model
    // The file dialogs; the chosen name, empty when cancelled.
    std::function<QString(QWidget *owner)> ChooseExportFile, ChooseImportFile;

    // The rows of the serial-port list (the constructor lists this computer's ports).
    void SetSerialPorts(const std::vector<SerialPortEntry> &ports);

    // The connection pages.
    int GetConnectionType() const;
    void SetConnectionType(int type);
    // The port number of the chosen row, -1 when no row is chosen.
    int GetComPort() const;
    // Chooses the row of the device (when given) or of port n; none when absent.
    void SelectComPort(int n, const std::string &device = {});
    CONN_SETTINGS StoreConnection();
    void LoadConnection(const CONN_SETTINGS &c);

    // Exchange with wms.config (the window owns the boxes; null owner shows none).
    bool SaveToDatabase(SETUP_PARAMS &p, QWidget *owner);
    bool LoadFromDatabase(SETUP_PARAMS &p, QWidget *owner);

    // The floor-grid page.
    void BuildFloorGrid();
    void ComboBoxZChange();
    void EditPosXChange(QLineEdit *edit);
    void EditPosYChange(QLineEdit *edit);
    void OnPlaceUsageChanged(PALETA *place);
    void sButtonCreateClick();
    void pmAllPaletaEnableClick();
    void UpdateCellHints();
    void RefreshCells();
    // The page takes no input while a cargo operation runs.
    void UpdateBusyState();
    bool IsBusy() const;

    // Handlers.
    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonStandartCritClick();
    void ButtonTerminalReopenClick();
    void ButtonCheckTerminalClick();
    void Timer1Timer();
    void EditOrderFormatChange();
    void TabSheetOrderShow();
    void sButtonClearOrderTemplateClick();
    void sSpeedButton_NClick(const QString &caption);
    void SpeedButtonExportClick();
    void SpeedButtonImportClick();
    void sSpeedButtonSaveToDBClick();
    void SpeedButtonLoadFromDBClick();

    SETUP_PARAMS Settings;
    CONN_SETTINGS ConnBuffer;
    std::vector<TFrameSetPaleta *> Cells;
    int CellCounter = 0;
    std::vector<QLineEdit *> RowStopEdits, PlaceStopEdits;

    QTabWidget *PageControl1;
    QWidget *TabSheetSize, *TabSheetLoading1, *TabSheetLoading2, *TabSheetPaleta, *TabSheetPostanov, *TabSheetScale,
        *TabSheetZahvat, *TabSheetDist, *TabSheetConn, *TabSheetSound, *TabSheetSettings, *TabSheetTerminal,
        *TabSheetOrder;
    // "Размеры"
    QLineEdit *EditSizeZ, *EditSizeX, *EditSizeY, *EditPaletaX, *EditPaletaY, *EditPaletaZ, *EditDistanceX,
        *EditDistanceY, *EditCargoWidth, *EditCargoHeight;
    QRadioButton *RadioButtonLeftVersion, *RadioButtonRightVersion;
    // "Зона погрузки 1/2", "Захватчик", "Дальномеры"
    QLineEdit *EditLoading1PosX, *EditDistYLoading1_Reflect, *EditLoading2PosX, *EditDistYLoading2_Reflect,
        *EditDistY1_Reflect, *EditDistYRaspakArea, *EditDistXOnLift, *EditDistYOnNositel;
    // "Постановщик"
    QSlider *TrackBarFloorCrit, *TrackBarWeightCrit, *TrackBarCurFloorCrit;
    QLabel *LabelFloorCrit, *LabelWeightCrit, *LabelCurFloorCrit;
    QCheckBox *CheckBoxUseOperativeAsTmp;
    QPushButton *ButtonStandartCrit;
    // "Масштаб"
    QGroupBox *RadioGroupScale;
    QButtonGroup *ScaleButtons;
    QCheckBox *CheckBoxAutoScale;
    // "Подключение"
    QTabWidget *PageControlType;
    QWidget *TabSheetCom, *TabSheetUDP, *TabSheetTCP, *TabSheetQuorinUDP;
    QTreeWidget *ListView;
    QLineEdit *EditUdpAdrLift, *EditUdpPort, *EditUdpAdrNosit, *EditUdpAdrZahvat, *EditTcpPort, *EditTcpAdrLift,
        *EditQuorinUdpAdr, *EditQuorinUdpPort;
    // When what is typed here takes effect.
    QLabel *LabelConnectionNote;
    // "Звук", "Настройки"
    QCheckBox *CheckBoxSoundPrefix, *CheckBoxSoundAttention, *CheckBoxSound, *CheckBoxSoundError,
        *CheckBoxSoundErrorAdd;
    QCheckBox *CheckBoxEnableHardware, *CheckBoxEnablePosDB, *CheckBoxUseRaspak, *CheckBoxHighBoxEnabled,
        *sCheckBoxUseActuators, *CheckBoxUseLoadingArea2, *CheckBoxEnableManualOperation, *CheckBoxUseOperative;
    QCheckBox *CheckBoxWaitStartEX, *CheckBoxWaitEndEX, *sCheckBoxMoveZag, *CheckBoxDoReturnCargo,
        *CheckBoxSkipWayIfActuators, *CheckBoxSkipWayOnReturn, *CheckBoxConfirmation;
    QCheckBox *CheckBoxHideFlagLost, *CheckBoxHideLeftCargoError, *CheckBoxHideRightCargoError;
    // "Терминал"
    QLineEdit *EditTerminalIp;
    QPushButton *ButtonTerminalReopen, *ButtonCheckTerminal;
    QLabel *LabelTerminalCheck; // how the last check went
    QFrame *ShapeTerminal;
    QTimer *Timer1;
    // "Наряды"
    QLineEdit *EditOrderCounter, *EditOrderFormat;
    QToolButton *sSpeedButton_N, *sSpeedButton_d, *sSpeedButton_m, *sSpeedButton_y, *sSpeedButton_y1;
    QPushButton *sButtonClearOrderTemplate;
    QLabel *LabelOrderExample;
    // "Палетоместа"
    QWidget *FloorGrid; // the canvas the cells and strips stand on
    QComboBox *ComboBoxZ;
    QPushButton *sButtonCreate;
    QLabel *LabelNumX, *LabelNumY1, *sLabelFX1, *LabelPaletsInfo;
    QFrame *ShapeX, *ShapeY, *Shape1;
    QMenu *PopupMenuFloor;
    QAction *pmAllPaletaEnable;
    TFrameLoadingEditor *FrameLiftEditorX, *FrameLoading1EditorX, *FrameLoading1EditorY, *FrameRaspakEditorY,
        *FrameLoading2EditorX, *FrameLoading2EditorY;
    // The bottom panel.
    QPushButton *ButtonOk, *ButtonCancel;
    QToolButton *SpeedButtonExport, *SpeedButtonImport, *sSpeedButtonSaveToDB, *SpeedButtonLoadFromDB;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void BuildPages();
    void BuildFloorPage();
    QWidget *AddPage(const char *name, const char *caption, int helpContext);
    QCheckBox *AddCheck(QWidget *page, const char *name, const char *caption);
    void SpecialStopEdited(TFrameLoadingEditor *frame);
    void ShowSpecialStops();
    int ChosenFloor() const;

    WAREHOUSE &model_;
    std::vector<QPixmap> kindImages_;
};

// The open settings window, null when none is open.
extern QPointer<TWhSetup> WhSetup;
