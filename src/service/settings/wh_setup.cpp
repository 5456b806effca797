/*
 * Builds the main settings window in code, page by page, and moves a settings record between its
 * widgets and the caller. SetSettings copies the record and fills the widgets; GetSettings reads
 * the widgets back over that copy, so values without a widget survive the round trip. "ОК" checks
 * the values and closes the window, which leaves storing them to whoever called ShowModal. The
 * terminal address and the import from the database act at once, without waiting for "ОК". A
 * one-second timer refreshes the busy state and, on its page, the terminal's lamp and test button.
 */
#include "service/settings/wh_setup.h"

#include "base/codepage.h"
#include "base/helpers.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/pictures.h"
#include "base/prompt.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/terminal.h"
#include "service/settings/config_exchange.h"
#include "service/settings/setup_input_check.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// QPointer turns null by itself when the dialog is destroyed, so test it before use instead of
// remembering whether the window still exists.
QPointer<TWhSetup> WhSetup;

namespace
{

const char *const BusyText = "Дождитесь завершения\nгрузовой операции...";
const char *const CfgFilter = "Настройки склада (*.cfg)";

QString Q(const char *text)
{
    return QString::fromUtf8(text);
}

std::string Text(const QLineEdit *e)
{
    return e->text().toStdString();
}

// The edits carry no validator, so any typed text reaches the conversion. Ranges are checked later
// by CheckSetupInput, whose table holds the rack and place sizes, the scale and the port;
// distances and cargo sizes are not in that table.
int IntOf(const QLineEdit *e)
{
    return AnsiToInt(Text(e));
}

void SetInt(QLineEdit *e, int v)
{
    e->setText(QString::number(v));
}

// Addresses: blanks trimmed at both ends, at most 63 characters.
std::string Address(const QLineEdit *e)
{
    // Trimming comes before the cut, so blanks in front of an address do not use up its permitted
    // length.
    return Utf8Left(e->text().trimmed().toStdString(), SettingsTextMax);
}

QLineEdit *NewEdit(QWidget *page, const char *name, const char *text = "", int maxLength = 32767)
{
    auto *e = new QLineEdit(Q(text), page);
    e->setObjectName(Q(name));
    // 32767 is also QLineEdit's own default limit, so callers that pass no length get an ordinary
    // edit.
    e->setMaxLength(maxLength);
    return e;
}

// A row "label: edit" on a page with a form layout.
QLineEdit *AddEdit(QWidget *page, const char *name, const char *label, const char *text = "",
                   int maxLength = 32767)
{
    QLineEdit *e = NewEdit(page, name, text, maxLength);
    // The cast is unchecked: the page must already own a QFormLayout. That is why each caller
    // installs one on the page or group box before its first AddEdit; with another layout, or
    // none, this is undefined behaviour.
    static_cast<QFormLayout *>(page->layout())->addRow(Q(label), e);
    return e;
}

// An empty result means the dialog was cancelled or gave no file; the export handler then stops
// without a message.
QString ExportDialog(QWidget *owner)
{
    QFileDialog d(owner, QString(), QString(), Q(CfgFilter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no extension: "rack" becomes "rack.cfg".
    d.setDefaultSuffix(QStringLiteral("cfg"));
    return ExecModal(d) == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                             : QString();
}

QString ImportDialog(QWidget *owner)
{
    QFileDialog d(owner, QString(), QString(), Q(CfgFilter));
    d.setAcceptMode(QFileDialog::AcceptOpen);
    // Restricts the choice to one file that already exists, so a mistyped name is refused in the
    // dialog itself.
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QStringLiteral("cfg"));
    return ExecModal(d) == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                             : QString();
}

} // namespace

TWhSetup::TWhSetup(QWidget *owner, WAREHOUSE &model) : QDialog(owner), model_(model)
{
    setObjectName(QStringLiteral("WhSetup"));
    setWindowTitle(Q("Основные настройки"));
    setModal(true);
    // Busy and the two file choosers are replaceable callbacks, and these are their standard
    // values. The code that calls them tests for an empty callback first: an empty Busy counts as
    // not busy, an empty chooser as a cancelled dialog.
    Busy = [this] { return IsOperationBusy(model_); };
    ChooseExportFile = ExportDialog;
    ChooseImportFile = ImportDialog;

    auto *outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setProperty("helpContext", 740);
    outer->addWidget(PageControl1, 1);
    // Has to run before SetSerialPorts further down, which fills a list created here.
    BuildPages();

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBottom"));
    panel->setMinimumHeight(44);
    outer->addWidget(panel);
    // The bottom panel has no layout, so its buttons are placed by hand. Each tool button is 28 px
    // wide and the left edges are 30 px apart (4, 34, 64, 94), which leaves a gap of 2 px. A new
    // button must continue that series.
    auto tool = [panel](const char *name, const char *hint, int left) {
        auto *b = new QToolButton(panel);
        b->setObjectName(Q(name));
        b->setToolTip(Q(hint));
        b->setGeometry(left, 8, 28, 28);
        return b;
    };
    SpeedButtonExport = tool("SpeedButtonExport", "Экспорт настроек в файл", 4);
    SpeedButtonImport = tool("SpeedButtonImport", "Импорт настроек из файла", 34);
    sSpeedButtonSaveToDB = tool("sSpeedButtonSaveToDB", "Экспорт настроек в базу данных", 64);
    SpeedButtonLoadFromDB = tool("SpeedButtonLoadFromDB", "Импорт настроек из базы данных", 94);
    SpeedButtonExport->setIcon(ExchangePicture(false, true));
    SpeedButtonImport->setIcon(ExchangePicture(false, false));
    sSpeedButtonSaveToDB->setIcon(ExchangePicture(true, true));
    SpeedButtonLoadFromDB->setIcon(ExchangePicture(true, false));
    for (QToolButton *b : {SpeedButtonExport, SpeedButtonImport, sSpeedButtonSaveToDB, SpeedButtonLoadFromDB})
        b->setIconSize(QSize(24, 24));
    ButtonOk = new QPushButton(Q("ОК"), panel);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonOk->setAutoDefault(true);
    ButtonCancel = new QPushButton(Q("Отмена"), panel);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // A push button in a dialog is auto-default unless told otherwise, and would take over the
    // Enter key from "ОК" while it has the focus.
    ButtonCancel->setAutoDefault(false);
    ButtonOk->resize(90, 28);
    ButtonCancel->resize(90, 28);

    connect(ButtonOk, &QPushButton::clicked, this, &TWhSetup::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TWhSetup::ButtonCancelClick);
    connect(SpeedButtonExport, &QToolButton::clicked, this, &TWhSetup::SpeedButtonExportClick);
    connect(SpeedButtonImport, &QToolButton::clicked, this, &TWhSetup::SpeedButtonImportClick);
    connect(sSpeedButtonSaveToDB, &QToolButton::clicked, this, &TWhSetup::sSpeedButtonSaveToDBClick);
    connect(SpeedButtonLoadFromDB, &QToolButton::clicked, this, &TWhSetup::SpeedButtonLoadFromDBClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TWhSetup::Timer1Timer);
    // Runs from construction on, so the busy state is refreshed whichever page is open; done()
    // stops it.
    Timer1->start();

    std::vector<SerialPortEntry> ports;
    EnumSerialPorts(ports);
    // The rows must exist before SetSettings is called, because SelectComPort can choose only
    // among ports already listed.
    SetSerialPorts(ports);
    PageControl1->setCurrentIndex(0);
    // Comes after the buttons are created, since resizeEvent uses them, and before
    // RestoreFormPosition, so that this starting size does not overwrite a restored one.
    resize(760, 600);
    RestoreFormPosition(this);
    // Gives the window's record defined values until SetSettings supplies real ones. The widgets
    // are not filled from it here.
    Settings.SetDefaults();
}

TWhSetup::~TWhSetup() = default;

// The new page has no layout yet; the caller must install one before adding rows or check boxes. A
// helpContext of 0 means the page gets no help property of its own.
QWidget *TWhSetup::AddPage(const char *name, const char *caption, int helpContext)
{
    auto *page = new QWidget(PageControl1);
    page->setObjectName(Q(name));
    if (helpContext)
        page->setProperty("helpContext", helpContext);
    PageControl1->addTab(page, Q(caption));
    return page;
}

QCheckBox *TWhSetup::AddCheck(QWidget *page, const char *name, const char *caption)
{
    auto *c = new QCheckBox(Q(caption), page);
    c->setObjectName(Q(name));
    // Appends to whatever layout the parent has, so one must be installed first. The parent may be
    // a tab page or a group box, as on the "Настройки" page.
    page->layout()->addWidget(c);
    return c;
}

// Pages appear as tabs in the order in which they are added here. Within a page the layout always
// comes before the fields, because AddEdit and AddCheck append to it. The widgets hold only their
// preset texts afterwards; the record's values arrive with SetSettings.
void TWhSetup::BuildPages()
{
    // "Размеры"
    TabSheetSize = AddPage("TabSheetSize", "Размеры", 750);
    new QFormLayout(TabSheetSize);
    EditSizeZ = AddEdit(TabSheetSize, "EditSizeZ", "Количество этажей");
    EditSizeX = AddEdit(TabSheetSize, "EditSizeX", "Количество рядов на этаже");
    EditSizeY = AddEdit(TabSheetSize, "EditSizeY", "Количество палет в ряду");
    EditPaletaX = AddEdit(TabSheetSize, "EditPaletaX", "Ширина одного ряда");
    EditPaletaY = AddEdit(TabSheetSize, "EditPaletaY", "Ширина палетоместа");
    EditPaletaZ = AddEdit(TabSheetSize, "EditPaletaZ", "Высота одного этажа");
    EditDistanceX = AddEdit(TabSheetSize, "EditDistanceX", "Расстояние от подъемника до первого ряда");
    EditDistanceY = AddEdit(TabSheetSize, "EditDistanceY", "Расстояние от стены");
    auto *cargo = new QGroupBox(Q("Размеры грузопалеты"), TabSheetSize);
    cargo->setObjectName(QStringLiteral("GroupBoxCargo"));
    // The group box gets a form layout of its own, and the finished box is then added to the
    // page's form as a single row.
    auto *cargoForm = new QFormLayout(cargo);
    EditCargoWidth = NewEdit(cargo, "EditCargoWidth");
    EditCargoHeight = NewEdit(cargo, "EditCargoHeight");
    cargoForm->addRow(Q("Длина"), EditCargoWidth);
    cargoForm->addRow(Q("Ширина"), EditCargoHeight);
    static_cast<QFormLayout *>(TabSheetSize->layout())->addRow(cargo);
    auto *version = new QGroupBox(Q("Исполнение оборудования"), TabSheetSize);
    version->setObjectName(QStringLiteral("GroupBoxVersion"));
    auto *versionRow = new QHBoxLayout(version);
    RadioButtonLeftVersion = new QRadioButton(Q("Левое"), version);
    RadioButtonLeftVersion->setObjectName(QStringLiteral("RadioButtonLeftVersion"));
    RadioButtonRightVersion = new QRadioButton(Q("Правое"), version);
    RadioButtonRightVersion->setObjectName(QStringLiteral("RadioButtonRightVersion"));
    versionRow->addWidget(RadioButtonLeftVersion);
    versionRow->addWidget(RadioButtonRightVersion);
    static_cast<QFormLayout *>(TabSheetSize->layout())->addRow(version);

    // "Зона погрузки 1" and "Зона погрузки 2"
    TabSheetLoading1 = AddPage("TabSheetLoading1", "Зона погрузки 1", 760);
    new QFormLayout(TabSheetLoading1);
    EditLoading1PosX = AddEdit(TabSheetLoading1, "EditLoading1PosX", "Координата X зоны погрузки 1");
    EditDistYLoading1_Reflect =
        AddEdit(TabSheetLoading1, "EditDistYLoading1_Reflect", "Расстояние до зоны погрузки 1 от отражателя");
    TabSheetLoading2 = AddPage("TabSheetLoading2", "Зона погрузки 2", 0);
    new QFormLayout(TabSheetLoading2);
    EditLoading2PosX = AddEdit(TabSheetLoading2, "EditLoading2PosX", "Координата X зоны погрузки 2");
    EditDistYLoading2_Reflect =
        AddEdit(TabSheetLoading2, "EditDistYLoading2_Reflect", "Расстояние до зоны погрузки 2 от отражателя");

    // "Палетоместа"
    BuildFloorPage();

    // "Постановщик"
    TabSheetPostanov = AddPage("TabSheetPostanov", "Постановщик", 780);
    auto *crit = new QFormLayout(TabSheetPostanov);
    // Builds one row with a 0..10 slider and a label showing its current value. The slider is
    // returned and the label is handed back through the reference parameter, so both members are
    // set by one call.
    auto track = [this, crit](const char *name, const char *labelName, const char *top, const char *bottom,
                              QLabel *&label) {
        auto *row = new QWidget(TabSheetPostanov);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *s = new QSlider(Qt::Horizontal, row);
        s->setObjectName(Q(name));
        s->setRange(0, 10);
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        label = new QLabel(QStringLiteral("0"), row);
        label->setObjectName(Q(labelName));
        h->addWidget(new QLabel(QStringLiteral("0"), row));
        h->addWidget(s, 1);
        h->addWidget(new QLabel(QStringLiteral("10"), row));
        h->addWidget(label);
        crit->addRow(Q(top) + QStringLiteral("\n") + Q(bottom), row);
        // The inner lambda copies the label pointer, so it stays usable after this helper has
        // returned. Passing the label as context ends the connection if the label is destroyed.
        connect(s, &QSlider::valueChanged, label, [label](int v) { label->setText(QString::number(v)); });
        return s;
    };
    TrackBarFloorCrit = track("TrackBarFloorCrit", "LabelFloorCrit", "Реже использовать", "верхние этажи",
                              LabelFloorCrit);
    TrackBarWeightCrit =
        track("TrackBarWeightCrit", "LabelWeightCrit", "Лёгкие грузы", "помещать выше", LabelWeightCrit);
    TrackBarCurFloorCrit = track("TrackBarCurFloorCrit", "LabelCurFloorCrit", "Чаще использовать",
                                 "текущий этаж", LabelCurFloorCrit);
    CheckBoxUseOperativeAsTmp = new QCheckBox(
        Q("  Использовать оперативную зону для ускорения извлечения груза"), TabSheetPostanov);
    CheckBoxUseOperativeAsTmp->setObjectName(QStringLiteral("CheckBoxUseOperativeAsTmp"));
    crit->addRow(CheckBoxUseOperativeAsTmp);
    ButtonStandartCrit = new QPushButton(Q("Стандартный алгоритм"), TabSheetPostanov);
    ButtonStandartCrit->setObjectName(QStringLiteral("ButtonStandartCrit"));
    crit->addRow(ButtonStandartCrit);
    connect(ButtonStandartCrit, &QPushButton::clicked, this, &TWhSetup::ButtonStandartCritClick);

    // "Масштаб"
    TabSheetScale = AddPage("TabSheetScale", "Масштаб", 790);
    auto *scale = new QVBoxLayout(TabSheetScale);
    RadioGroupScale = new QGroupBox(Q("Масштаб отображения склада"), TabSheetScale);
    RadioGroupScale->setObjectName(QStringLiteral("RadioGroupScale"));
    auto *scaleItems = new QVBoxLayout(RadioGroupScale);
    ScaleButtons = new QButtonGroup(this);
    const char *const scaleNames[] = {"1:4000 (1 пиксель/см)", "1:6000", "1:8000 (2 пикселя/см)", "1:12000",
                                      "1:16000 (3 пикселя/см)"};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QRadioButton(Q(scaleNames[i]), RadioGroupScale);
        b->setObjectName(QStringLiteral("RadioGroupScaleItem%1").arg(i));
        // The button's id is the stored scale value itself: item 0 is "1:4000", item 4 is
        // "1:16000". GetSettings reads the id back and CheckSetupInput accepts 0 to 4, so
        // reordering or adding names changes the meaning of saved settings and needs that range
        // adjusted.
        ScaleButtons->addButton(b, i);
        scaleItems->addWidget(b);
    }
    scale->addWidget(RadioGroupScale);
    CheckBoxAutoScale = AddCheck(TabSheetScale, "CheckBoxAutoScale", "Изменять масштаб автоматически");
    scale->addStretch();

    // "Захватчик" and "Дальномеры"
    TabSheetZahvat = AddPage("TabSheetZahvat", "Захватчик", 800);
    new QFormLayout(TabSheetZahvat);
    EditDistY1_Reflect =
        AddEdit(TabSheetZahvat, "EditDistY1_Reflect", "Расстояние до первого палетоместа от отражателя");
    EditDistYRaspakArea =
        AddEdit(TabSheetZahvat, "EditDistYRaspakArea", "Расстояние до распаковщика от отражателя");
    TabSheetDist = AddPage("TabSheetDist", "Дальномеры", 810);
    auto *dist = new QFormLayout(TabSheetDist);
    // A label added without a partner spans both columns of the form, which gives the wrapped
    // explanation the full width above the edit it belongs to.
    auto explain = [this, dist](const char *text) {
        auto *l = new QLabel(Q(text), TabSheetDist);
        l->setWordWrap(true);
        dist->addRow(l);
    };
    explain("Введите показания дальномера носителя, когда носитель находится в положении точной остановки у "
            "флага подъёмника. По введённому значению проверяется положение носителя на подъёмнике...");
    EditDistXOnLift =
        AddEdit(TabSheetDist, "EditDistXOnLift", "Показания дальномера когда носитель на подъёмнике");
    explain("Введите  показания дальномера, когда захватчик находится на носителе. По введённому значению "
            "проверяется положение захватчика на носителе...");
    EditDistYOnNositel =
        AddEdit(TabSheetDist, "EditDistYOnNositel", "Показания дальномера когда захватчик на носителе");

    // "Подключение"
    TabSheetConn = AddPage("TabSheetConn", "Подключение", 0);
    auto *conn = new QVBoxLayout(TabSheetConn);
    PageControlType = new QTabWidget(TabSheetConn);
    PageControlType->setObjectName(QStringLiteral("PageControlType"));
    PageControlType->setProperty("helpContext", 820);
    conn->addWidget(PageControlType);
    // Adds one tab per kind of link. GetConnectionType compares page pointers, not tab indexes, so
    // the order of these tabs can change without affecting the stored type.
    auto inner = [this](const char *name, const char *caption) {
        auto *p = new QWidget(PageControlType);
        p->setObjectName(Q(name));
        PageControlType->addTab(p, Q(caption));
        return p;
    };
    TabSheetCom = inner("TabSheetCom", "Локальный порт");
    auto *com = new QVBoxLayout(TabSheetCom);
    ListView = new QTreeWidget(TabSheetCom);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(2);
    ListView->setHeaderLabels({Q("Порт"), Q("Устройство")});
    ListView->setColumnWidth(0, 70);
    ListView->setColumnWidth(1, 160);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    com->addWidget(ListView);
    TabSheetUDP = inner("TabSheetUDP", "UDP");
    new QFormLayout(TabSheetUDP);
    // The edit accepts 99 characters, and the cut to SettingsTextMax happens in Address when the
    // value is read. The preset address is replaced by LoadConnection, even when the record's
    // address is empty.
    EditUdpAdrLift = AddEdit(TabSheetUDP, "EditUdpAdrLift", "Адрес подъёмника", "192.168.1.1", 99);
    // Five characters are enough for the highest port, 65535, but they also let 99999 through, so
    // the range check in CheckSetupInput is still needed.
    EditUdpPort = AddEdit(TabSheetUDP, "EditUdpPort", "Порт", "5000", 5);
    EditUdpAdrNosit = AddEdit(TabSheetUDP, "EditUdpAdrNosit", "Адрес носителя", "192.168.1.1", 99);
    EditUdpAdrZahvat = AddEdit(TabSheetUDP, "EditUdpAdrZahvat", "Адрес захватчика", "192.168.1.1", 99);
    TabSheetTCP = inner("TabSheetTCP", "TCP");
    new QFormLayout(TabSheetTCP);
    EditTcpPort = AddEdit(TabSheetTCP, "EditTcpPort", "Порт", "4000", 5);
    EditTcpAdrLift = AddEdit(TabSheetTCP, "EditTcpAdrLift", "Адрес", "192.168.1.1", 99);
    TabSheetQuorinUDP = inner("TabSheetQuorinUDP", "Quorin UDP");
    auto *quorin = new QVBoxLayout(TabSheetQuorinUDP);
    quorin->addWidget(new QLabel(Q("Используется порт номер 1030"), TabSheetQuorinUDP));
    auto *params = new QGroupBox(Q("Параметры"), TabSheetQuorinUDP);
    // AddEdit looks for the form layout on the widget it is given, here the group box and not the
    // tab page.
    new QFormLayout(params);
    EditQuorinUdpAdr = AddEdit(params, "EditQuorinUdpAdr", "Адрес:", "192.168.1.1", 99);
    EditQuorinUdpPort = AddEdit(params, "EditQuorinUdpPort", "Порт:", "1030", 5);
    quorin->addWidget(params);
    quorin->addStretch();
    // The link reads its settings when it opens; the engineer is told so where he types them.
    LabelConnectionNote =
        new QLabel(Q("Новые параметры подключения вступают в силу при следующем открытии связи "
                     "с контроллерами: после перезапуска программы."),
                   TabSheetConn);
    LabelConnectionNote->setObjectName(QStringLiteral("LabelConnectionNote"));
    LabelConnectionNote->setWordWrap(true);
    conn->addWidget(LabelConnectionNote);

    // "Звук"
    TabSheetSound = AddPage("TabSheetSound", "Звук", 830);
    auto *sound = new QVBoxLayout(TabSheetSound);
    CheckBoxSoundPrefix = AddCheck(TabSheetSound, "CheckBoxSoundPrefix", "     Звуковой сигнал перед сообщением");
    CheckBoxSoundAttention = AddCheck(TabSheetSound, "CheckBoxSoundAttention", "     Фраза \"Внимание\"");
    CheckBoxSound = AddCheck(TabSheetSound, "CheckBoxSound", "    Озвучивать события");
    CheckBoxSoundError = AddCheck(TabSheetSound, "CheckBoxSoundError", "    Озвучивать ошибки");
    CheckBoxSoundErrorAdd =
        AddCheck(TabSheetSound, "CheckBoxSoundErrorAdd", "    Расширенное сообщение об ошибках");
    sound->addStretch();

    // "Настройки" with its groups "Оборудование", "Подтверждения", "Ошибки"
    TabSheetSettings = AddPage("TabSheetSettings", "Настройки", 840);
    auto *settings = new QVBoxLayout(TabSheetSettings);
    // Each group gets its vertical layout at once, because AddCheck relies on the parent having
    // one.
    auto group = [this, settings](const char *caption) {
        auto *g = new QGroupBox(Q(caption), TabSheetSettings);
        new QVBoxLayout(g);
        settings->addWidget(g);
        return g;
    };
    QGroupBox *hw = group("Оборудование");
    CheckBoxEnableHardware =
        AddCheck(hw, "CheckBoxEnableHardware", "     Разрешить работу с оборудованием склада");
    CheckBoxEnablePosDB = AddCheck(hw, "CheckBoxEnablePosDB", "     Положение тележек в базе данных");
    CheckBoxUseRaspak = AddCheck(hw, "CheckBoxUseRaspak", "     Распаковщик подключён");
    CheckBoxHighBoxEnabled = AddCheck(hw, "CheckBoxHighBoxEnabled", "     Датчик высоты груза подключён");
    sCheckBoxUseActuators = AddCheck(hw, "sCheckBoxUseActuators", "     Использовать актуаторы");
    CheckBoxUseLoadingArea2 = AddCheck(hw, "CheckBoxUseLoadingArea2", "     Две зоны погрузки");
    CheckBoxEnableManualOperation =
        AddCheck(hw, "CheckBoxEnableManualOperation", "     Разрешить ручные операции");
    CheckBoxUseOperative = AddCheck(hw, "CheckBoxUseOperative", "     Оперативная зона хранения");
    QGroupBox *confirm = group("Подтверждения");
    CheckBoxWaitStartEX =
        AddCheck(confirm, "CheckBoxWaitStartEX", "     Подтверждать  начало обработки палеты");
    CheckBoxWaitEndEX = AddCheck(confirm, "CheckBoxWaitEndEX", "     Подтверждать  завершение обработки палеты");
    sCheckBoxMoveZag = AddCheck(confirm, "sCheckBoxMoveZag", "     Показывать вкладку \"Движение заготовок\"");
    CheckBoxDoReturnCargo = AddCheck(confirm, "CheckBoxDoReturnCargo",
                                     "     Возвращать носитель на первый этаж после грузовой операции");
    CheckBoxSkipWayIfActuators =
        AddCheck(confirm, "CheckBoxSkipWayIfActuators",
                 "     Не проверять датчик состыковки, если актуаторы выдвинуты на этаже");
    CheckBoxSkipWayOnReturn = AddCheck(confirm, "CheckBoxSkipWayOnReturn",
                                       "     Не проверять датчик состыковки при возврате на платформу");
    CheckBoxConfirmation = AddCheck(confirm, "CheckBoxConfirmation", "     Подтверждать  все действия");
    QGroupBox *errors = group("Ошибки");
    CheckBoxHideFlagLost = AddCheck(errors, "CheckBoxHideFlagLost",
                                    "     Автоматически исправлять ошибки позиционирования носителя");
    CheckBoxHideLeftCargoError = AddCheck(errors, "CheckBoxHideLeftCargoError",
                                          "     Игнорировать одиночную ошибку левого датчика груза");
    CheckBoxHideRightCargoError = AddCheck(errors, "CheckBoxHideRightCargoError",
                                           "     Игнорировать одиночную ошибку правого датчика груза");

    // "Терминал"
    TabSheetTerminal = AddPage("TabSheetTerminal", "Терминал", 850);
    auto *term = new QVBoxLayout(TabSheetTerminal);
    auto *termGroup = new QGroupBox(Q("Настройки подключения к терминалу комплектации"), TabSheetTerminal);
    auto *termRow = new QHBoxLayout(termGroup);
    termRow->addWidget(new QLabel(Q("Сетевой адрес:"), termGroup));
    EditTerminalIp = NewEdit(termGroup, "EditTerminalIp");
    termRow->addWidget(EditTerminalIp, 1);
    ButtonTerminalReopen = new QPushButton(Q("Применить"), termGroup);
    ButtonTerminalReopen->setObjectName(QStringLiteral("ButtonTerminalReopen"));
    termRow->addWidget(ButtonTerminalReopen);
    ShapeTerminal = new QFrame(termGroup);
    ShapeTerminal->setObjectName(QStringLiteral("ShapeTerminal"));
    ShapeTerminal->setFixedSize(20, 20);
    // Makes the frame paint its palette's Window colour. Timer1Timer recolours exactly that role,
    // so without this line the lamp would not show the state of the link.
    ShapeTerminal->setAutoFillBackground(true);
    termRow->addWidget(ShapeTerminal);
    ButtonCheckTerminal = new QPushButton(Q("Проверка"), termGroup);
    ButtonCheckTerminal->setObjectName(QStringLiteral("ButtonCheckTerminal"));
    // Stays disabled until a timer tick, with this page in front, finds the terminal connected.
    ButtonCheckTerminal->setEnabled(false);
    termRow->addWidget(ButtonCheckTerminal);
    term->addWidget(termGroup);
    LabelTerminalCheck = new QLabel(TabSheetTerminal);
    LabelTerminalCheck->setObjectName(QStringLiteral("LabelTerminalCheck"));
    term->addWidget(LabelTerminalCheck);
    term->addStretch();
    connect(ButtonTerminalReopen, &QPushButton::clicked, this, &TWhSetup::ButtonTerminalReopenClick);
    connect(ButtonCheckTerminal, &QPushButton::clicked, this, &TWhSetup::ButtonCheckTerminalClick);

    // "Наряды"
    TabSheetOrder = AddPage("TabSheetOrder", "Наряды", 0);
    auto *order = new QVBoxLayout(TabSheetOrder);
    auto *counterGroup = new QGroupBox(Q("Номер наряда (%N)"), TabSheetOrder);
    auto *counterRow = new QHBoxLayout(counterGroup);
    EditOrderCounter = NewEdit(counterGroup, "EditOrderCounter", "1");
    counterRow->addWidget(EditOrderCounter);
    order->addWidget(counterGroup);
    auto *formatGroup = new QGroupBox(Q("Формат названия наряда"), TabSheetOrder);
    auto *formatRows = new QVBoxLayout(formatGroup);
    EditOrderFormat = NewEdit(formatGroup, "EditOrderFormat", "%N/%m/%y");
    formatRows->addWidget(EditOrderFormat);
    auto *buttons = new QHBoxLayout;
    // Makes a button whose caption is also the text it inserts. The lambda keeps the bare pointer,
    // not a copy of the characters, so the caption must outlive the window, as a string literal
    // does.
    auto sub = [this, formatGroup, buttons](const char *name, const char *caption) {
        auto *b = new QToolButton(formatGroup);
        b->setObjectName(Q(name));
        b->setText(Q(caption));
        buttons->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, caption] { sSpeedButton_NClick(Q(caption)); });
        return b;
    };
    sSpeedButton_N = sub("sSpeedButton_N", "%N");
    sSpeedButton_d = sub("sSpeedButton_d", "%d");
    sSpeedButton_m = sub("sSpeedButton_m", "%m");
    sSpeedButton_y = sub("sSpeedButton_y", "%y");
    sSpeedButton_y1 = sub("sSpeedButton_y1", "%Y");
    sButtonClearOrderTemplate = new QPushButton(Q("Очистить"), formatGroup);
    sButtonClearOrderTemplate->setObjectName(QStringLiteral("sButtonClearOrderTemplate"));
    buttons->addWidget(sButtonClearOrderTemplate);
    buttons->addStretch();
    formatRows->addLayout(buttons);
    for (const char *line : {"Задайте имя наряда, используя следующие подстановки:",
                             "%N - номер наряда (увеличивается на единицу автоматически)",
                             "%d - номер текущего дня", "%m - номер текущего месяца",
                             "%y - номер текущего года в виде 2 цифр", "%Y - номер текущего года в виде 4 цифр"})
        formatRows->addWidget(new QLabel(Q(line), formatGroup));
    order->addWidget(formatGroup);
    LabelOrderExample = new QLabel(TabSheetOrder);
    LabelOrderExample->setObjectName(QStringLiteral("LabelOrderExample"));
    order->addWidget(LabelOrderExample);
    order->addStretch();
    // Both edits refresh the same example line. Their preset texts were set before these
    // connections, so they raise no signal and the example stays empty until a text changes or the
    // page is opened.
    connect(EditOrderCounter, &QLineEdit::textChanged, this, &TWhSetup::EditOrderFormatChange);
    connect(EditOrderFormat, &QLineEdit::textChanged, this, &TWhSetup::EditOrderFormatChange);
    connect(sButtonClearOrderTemplate, &QPushButton::clicked, this, &TWhSetup::sButtonClearOrderTemplateClick);
    // Connected after all tabs have been added, since adding the first tab already changes the
    // current one. Opening the page fills the example even if nothing was typed.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl1->currentWidget() == TabSheetOrder)
            TabSheetOrderShow();
    });

    // Each handler reacts only to its button being switched on. The switch-off it causes in the
    // other button is ignored there, so the two do not call each other back and forth.
    connect(RadioButtonLeftVersion, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButtonRightVersion->setChecked(false);
    });
    connect(RadioButtonRightVersion, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButtonLeftVersion->setChecked(false);
    });
}

// ---- the record

void TWhSetup::SetSettings(const SETUP_PARAMS &p)
{
    // The whole record is kept, not just what the widgets can show. GetSettings later overwrites
    // the displayed fields and leaves the others as they came in.
    Settings = p;
    RadioButtonLeftVersion->setChecked(p.LeftVersion);
    RadioButtonRightVersion->setChecked(!p.LeftVersion);
    LoadConnection(p.GetConn());
    SetInt(EditSizeX, p.Size.x);
    SetInt(EditSizeY, p.Size.y);
    SetInt(EditSizeZ, p.Size.z);
    SetInt(EditPaletaX, p.PaletaSize.x);
    SetInt(EditPaletaY, p.PaletaSize.y);
    SetInt(EditPaletaZ, p.PaletaSize.z);
    // button() returns null for an id outside the group, so a stored scale of 7, for example,
    // takes the other branch.
    if (QAbstractButton *b = ScaleButtons->button(p.Scale)) {
        b->setChecked(true);
    } else {
        // A stored scale out of range shows no item; "ОК" then asks for one.
        ScaleButtons->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
        // around this loop. With nothing checked, checkedId() returns -1, which lies outside 0..4
        // and makes CheckSetupInput refuse the settings until an item is chosen.
        for (QAbstractButton *other : ScaleButtons->buttons())
            other->setChecked(false);
        ScaleButtons->setExclusive(true);
    }
    CheckBoxAutoScale->setChecked(p.AutoScale);
    SetInt(EditDistanceX, p.DistanceX);
    SetInt(EditDistanceY, p.DistanceY);
    SetInt(EditLoading1PosX, p.LoadingPosX);
    SetInt(EditLoading2PosX, p.Loading2PosX);
    // The slider limits the value to 0..10, so a stored 15 is shown as 10 and comes back from
    // GetSettings as 10. The label is therefore set from the slider and not from the record.
    TrackBarFloorCrit->setValue(p.FloorCrit);
    LabelFloorCrit->setText(QString::number(TrackBarFloorCrit->value()));
    TrackBarWeightCrit->setValue(p.WeightCrit);
    LabelWeightCrit->setText(QString::number(TrackBarWeightCrit->value()));
    TrackBarCurFloorCrit->setValue(p.CurFloorCrit);
    LabelCurFloorCrit->setText(QString::number(TrackBarCurFloorCrit->value()));
    CheckBoxUseOperativeAsTmp->setChecked(p.UseOperativeAsTmp);
    SetInt(EditDistXOnLift, p.DistXOnLift);
    SetInt(EditDistYOnNositel, p.DistYOnNositel);
    // The gripper's distances are typed from its reflector.
    SetInt(EditDistY1_Reflect, p.DistY1 + p.DistYOnNositel);
    // A stored distance of 250 with DistYOnNositel 40 is shown as 290; GetSettings subtracts the
    // same 40 and gets 250 back. The two methods must use the same offset for all three distances,
    // or each pass through the window would shift them.
    SetInt(EditDistYLoading1_Reflect, p.DistYLoading + p.DistYOnNositel);
    SetInt(EditDistYLoading2_Reflect, p.DistYLoading2 + p.DistYOnNositel);
    SetInt(EditCargoWidth, p.CargoWidth);
    SetInt(EditCargoHeight, p.CargoHeight);
    // The grid is built only while it has neither cells nor row-stop edits. A later SetSettings,
    // as after an import, leaves an existing grid in place.
    if (Cells.empty() && RowStopEdits.empty())
        BuildFloorGrid();
    CheckBoxHighBoxEnabled->setChecked(p.HighBoxEnabled);
    CheckBoxDoReturnCargo->setChecked(p.DoReturnCargo);
    sCheckBoxUseActuators->setChecked(p.UseActuators);
    CheckBoxSkipWayIfActuators->setChecked(p.SkipWayIfActuators);
    CheckBoxHideFlagLost->setChecked(p.HideFlagLost);
    CheckBoxHideRightCargoError->setChecked(p.HideRightCargoError);
    CheckBoxHideLeftCargoError->setChecked(p.HideLeftCargoError);
    CheckBoxWaitStartEX->setChecked(p.WaitStartEX);
    CheckBoxWaitEndEX->setChecked(p.WaitEndEX);
    CheckBoxSoundPrefix->setChecked(p.SoundPrefix);
    CheckBoxSoundAttention->setChecked(p.SoundAttention);
    CheckBoxSound->setChecked(p.Sound);
    CheckBoxSoundError->setChecked(p.SoundError);
    CheckBoxSoundErrorAdd->setChecked(p.SoundErrorAdd);
    CheckBoxUseRaspak->setChecked(p.UseRaspak);
    CheckBoxEnableHardware->setChecked(p.EnableHardware);
    CheckBoxEnablePosDB->setChecked(p.EnablePosDB);
    CheckBoxEnableManualOperation->setChecked(p.EnableManualOperation);
    // Shown and stored as it stands: DistYOnNositel is neither added here nor subtracted in
    // GetSettings, unlike the three reflector distances above.
    SetInt(EditDistYRaspakArea, p.DistYRaspakArea);
    EditTerminalIp->setText(QString::fromStdString(p.TerminalIp));
    sCheckBoxMoveZag->setChecked(p.MoveZag);
    CheckBoxUseLoadingArea2->setChecked(p.UseLoading2);
    CheckBoxSkipWayOnReturn->setChecked(p.SkipWayOnReturn);
    CheckBoxConfirmation->setChecked(p.Confirmation);
    CheckBoxUseOperative->setChecked(p.UseOperative);
    // Brings the busy state up to date at once instead of leaving it to the next timer tick, up to
    // a second away.
    UpdateBusyState();
}

// Not a pure read: the widgets are written into the window's own record first, and p receives a
// copy of the result. Export and both imports, which also consult that record, thus see what was
// last collected. No range is checked here; ButtonOkClick does that on the returned copy.
void TWhSetup::GetSettings(SETUP_PARAMS &p)
{
    SETUP_PARAMS &s = Settings;
    s.LeftVersion = RadioButtonLeftVersion->isChecked();
    // StoreConnection starts from the connection still held in the record, so fields its page does
    // not show are carried over.
    s.SetConn(StoreConnection());
    // WHPOS takes x, y, z, while the page lists the floors (z) first; mind the order when adding
    // or moving fields.
    s.Size = WHPOS(IntOf(EditSizeX), IntOf(EditSizeY), IntOf(EditSizeZ));
    s.PaletaSize = WHPOS(IntOf(EditPaletaX), IntOf(EditPaletaY), IntOf(EditPaletaZ));
    // Gives -1 when no item is checked, and CheckSetupInput then reports the scale as out of
    // range.
    s.Scale = ScaleButtons->checkedId();
    s.AutoScale = CheckBoxAutoScale->isChecked();
    s.DistanceX = IntOf(EditDistanceX);
    s.DistanceY = IntOf(EditDistanceY);
    s.LoadingPosX = IntOf(EditLoading1PosX);
    s.Loading2PosX = IntOf(EditLoading2PosX);
    s.FloorCrit = TrackBarFloorCrit->value();
    s.WeightCrit = TrackBarWeightCrit->value();
    s.CurFloorCrit = TrackBarCurFloorCrit->value();
    s.UseOperativeAsTmp = CheckBoxUseOperativeAsTmp->isChecked();
    s.DistXOnLift = IntOf(EditDistXOnLift);
    // Must be read before the three lines below, which subtract it. If it came later, they would
    // use the offset from the previous record, and changing it in the window would give wrong
    // distances.
    s.DistYOnNositel = IntOf(EditDistYOnNositel);
    s.DistY1 = IntOf(EditDistY1_Reflect) - s.DistYOnNositel;
    s.DistYLoading = IntOf(EditDistYLoading1_Reflect) - s.DistYOnNositel;
    s.DistYLoading2 = IntOf(EditDistYLoading2_Reflect) - s.DistYOnNositel;
    // The length is the larger side, whichever edit it was typed into.
    const int a = IntOf(EditCargoWidth), b = IntOf(EditCargoHeight);
    // Typing 80 and 120 stores a width of 120 and a height of 80, and the next SetSettings shows
    // them in that order.
    s.CargoWidth = std::max(a, b);
    s.CargoHeight = std::min(a, b);
    s.HighBoxEnabled = CheckBoxHighBoxEnabled->isChecked();
    s.DoReturnCargo = CheckBoxDoReturnCargo->isChecked();
    s.UseActuators = sCheckBoxUseActuators->isChecked();
    s.SkipWayIfActuators = CheckBoxSkipWayIfActuators->isChecked();
    s.HideFlagLost = CheckBoxHideFlagLost->isChecked();
    s.HideRightCargoError = CheckBoxHideRightCargoError->isChecked();
    s.HideLeftCargoError = CheckBoxHideLeftCargoError->isChecked();
    s.WaitStartEX = CheckBoxWaitStartEX->isChecked();
    s.WaitEndEX = CheckBoxWaitEndEX->isChecked();
    s.SoundPrefix = CheckBoxSoundPrefix->isChecked();
    s.SoundAttention = CheckBoxSoundAttention->isChecked();
    s.Sound = CheckBoxSound->isChecked();
    s.SoundError = CheckBoxSoundError->isChecked();
    s.SoundErrorAdd = CheckBoxSoundErrorAdd->isChecked();
    s.UseRaspak = CheckBoxUseRaspak->isChecked();
    s.EnableHardware = CheckBoxEnableHardware->isChecked();
    s.EnablePosDB = CheckBoxEnablePosDB->isChecked();
    s.EnableManualOperation = CheckBoxEnableManualOperation->isChecked();
    s.DistYRaspakArea = IntOf(EditDistYRaspakArea);
    // Cut to length but not trimmed, in the same way as in ButtonTerminalReopenClick, so both
    // routes produce the same address from the same text.
    s.TerminalIp = Utf8Left(Text(EditTerminalIp), SettingsTextMax);
    s.MoveZag = sCheckBoxMoveZag->isChecked();
    s.UseLoading2 = CheckBoxUseLoadingArea2->isChecked();
    s.SkipWayOnReturn = CheckBoxSkipWayOnReturn->isChecked();
    s.Confirmation = CheckBoxConfirmation->isChecked();
    s.UseOperative = CheckBoxUseOperative->isChecked();
    p = s;
}

// The order number and the name template travel separately from SETUP_PARAMS: SetSettings and
// GetSettings do not touch them, so the caller has to set and fetch them through these four
// methods. Setting a new text also refreshes the example line through textChanged.
void TWhSetup::SetOrderCounterText(const std::string &text)
{
    EditOrderCounter->setText(QString::fromStdString(text));
}

std::string TWhSetup::OrderCounterText() const
{
    return Text(EditOrderCounter);
}

void TWhSetup::SetOrderTemplateText(const std::string &text)
{
    EditOrderFormat->setText(QString::fromStdString(text));
}

std::string TWhSetup::OrderTemplateText() const
{
    return Text(EditOrderFormat);
}

// Blocks until the window closes and returns true for "ОК" alone. The accepted values are not
// passed on here; they are fetched with GetSettings.
bool TWhSetup::ShowModal()
{
    return ExecModal(*this) == QDialog::Accepted;
}

// ---- the connection pages

int TWhSetup::GetConnectionType() const
{
    const QWidget *page = PageControlType->currentWidget();
    if (page == TabSheetUDP)
        return CONN_SETTINGS::TypeUdp;
    if (page == TabSheetTCP)
        return CONN_SETTINGS::TypeTcp;
    if (page == TabSheetQuorinUDP)
        return CONN_SETTINGS::TypeQuorin;
    // The local-port page, and also the case of no current page, counts as the serial link.
    return CONN_SETTINGS::TypeSerial;
}

void TWhSetup::SetConnectionType(int type)
{
    switch (type) {
    case CONN_SETTINGS::TypeUdp:
        PageControlType->setCurrentWidget(TabSheetUDP);
        break;
    case CONN_SETTINGS::TypeTcp:
        PageControlType->setCurrentWidget(TabSheetTCP);
        break;
    case CONN_SETTINGS::TypeQuorin:
        PageControlType->setCurrentWidget(TabSheetQuorinUDP);
        break;
    // An unknown stored type opens the serial page, and the next StoreConnection then records it
    // as serial.
    default:
        PageControlType->setCurrentWidget(TabSheetCom);
        break;
    }
}

// Replaces the whole list, which also drops the chosen row; a selection has to be made again with
// SelectComPort afterwards.
void TWhSetup::SetSerialPorts(const std::vector<SerialPortEntry> &ports)
{
    ListView->clear();
    for (const SerialPortEntry &port : ports) {
        auto *item = new QTreeWidgetItem(ListView);
        item->setText(0, port.comNumber > 0 ? QStringLiteral("COM%1").arg(port.comNumber)
                                            : QString::fromStdString(port.name));
        item->setText(1, QString::fromStdString(port.device));
        // The number and the device are kept as item data, and other methods read these rather
        // than the visible text. A port without a COM number shows its name in column 0, from
        // which no number could be recovered.
        item->setData(0, Qt::UserRole, port.comNumber);
        item->setData(1, Qt::UserRole, QString::fromStdString(port.device));
    }
}

int TWhSetup::GetComPort() const
{
    const QTreeWidgetItem *item = ListView->currentItem();
    // -1 means no row is chosen. A row that is listed without a COM number returns the
    // non-positive number it was given.
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

// A non-empty device decides alone and the number is ignored; with an empty device the number
// decides. The first matching row wins. If none matches, no row stays current, and StoreConnection
// and ButtonOkClick take that as "port not listed on this computer".
void TWhSetup::SelectComPort(int n, const std::string &device)
{
    // The current item and the selection are separate in Qt. Both are cleared, because the readers
    // look at the current item while the user sees the selection.
    ListView->setCurrentItem(nullptr);
    ListView->clearSelection();
    for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ListView->topLevelItem(i);
        // The n > 0 test keeps a record without a port from matching rows that have no COM number:
        // n = 0 would otherwise equal a stored 0.
        const bool match = device.empty()
                               ? n > 0 && item->data(0, Qt::UserRole).toInt() == n
                               : item->data(1, Qt::UserRole).toString().toStdString() == device;
        if (match) {
            ListView->setCurrentItem(item);
            item->setSelected(true);
            return;
        }
    }
}

CONN_SETTINGS TWhSetup::StoreConnection()
{
    CONN_SETTINGS &c = ConnBuffer;
    const CONN_SETTINGS before = Settings.GetConn();
    // Starting from the stored connection keeps the serial port when no row is chosen, along with
    // anything the switch below does not set.
    c = before;
    c.Type = GetConnectionType();
    switch (c.Type) {
    case CONN_SETTINGS::TypeUdp:
        c.IpAdrLift = Address(EditUdpAdrLift);
        c.IpAdrNosit = Address(EditUdpAdrNosit);
        c.IpAdrZahvat = Address(EditUdpAdrZahvat);
        c.RemotePort = IntOf(EditUdpPort);
        break;
    case CONN_SETTINGS::TypeTcp:
        c.IpAdrLift = Address(EditTcpAdrLift);
        // This link has a single address, so the other two are emptied. Going from UDP to TCP and
        // pressing "ОК" therefore drops the addresses of the other two devices.
        c.IpAdrNosit.clear();
        c.IpAdrZahvat.clear();
        c.RemotePort = IntOf(EditTcpPort);
        break;
    default: // the serial-port page keeps the framed-UDP values
        // Because the serial link also passes through here, its record receives a port number from
        // this page. CheckSetupInput skips the port for serial, so an odd value left in this edit
        // does not block "ОК".
        c.IpAdrLift = Address(EditQuorinUdpAdr);
        c.IpAdrNosit.clear();
        c.IpAdrZahvat.clear();
        c.RemotePort = IntOf(EditQuorinUdpPort);
        break;
    }
    // A port that is not listed on this computer leaves no row chosen: the
    // record keeps its port rather than losing it.
    if (const QTreeWidgetItem *item = ListView->currentItem()) {
        const int com = item->data(0, Qt::UserRole).toInt();
        const std::string device = item->data(1, Qt::UserRole).toString().toStdString();
        // A numbered port is identified by its number alone. The device must be emptied, since
        // SelectComPort gives a non-empty device precedence and would go on looking for the old
        // one. In the other branch the old ComPort may stay for the same reason: the device
        // outranks it.
        if (com > 0) {
            c.ComPort = com;
            c.ComDevice.clear();
        } else {
            c.ComDevice = device;
        }
    }
    return c;
}

void TWhSetup::LoadConnection(const CONN_SETTINGS &c)
{
    // Opens the tab of the stored type; StoreConnection later derives the type from whichever tab
    // is open then.
    SetConnectionType(c.Type);
    SelectComPort(c.ComPort, c.ComDevice);
    // The first address goes to all three network pages, so switching the kind of link keeps it
    // without retyping.
    const QString lift = QString::fromStdString(c.IpAdrLift).trimmed();
    EditUdpAdrLift->setText(lift);
    EditTcpAdrLift->setText(lift);
    EditQuorinUdpAdr->setText(lift);
    EditUdpAdrNosit->setText(QString::fromStdString(c.IpAdrNosit));
    EditUdpAdrZahvat->setText(QString::fromStdString(c.IpAdrZahvat));
    // The port goes only to the page of its own type, and the other pages keep what they show.
    // Zero counts as "not set" and leaves the text alone, for example the preset 5000 on the UDP
    // page. For the serial type no port is loaded.
    if (c.RemotePort != 0) {
        if (c.Type == CONN_SETTINGS::TypeUdp)
            SetInt(EditUdpPort, c.RemotePort);
        else if (c.Type == CONN_SETTINGS::TypeTcp)
            SetInt(EditTcpPort, c.RemotePort);
        else if (c.Type == CONN_SETTINGS::TypeQuorin)
            SetInt(EditQuorinUdpPort, c.RemotePort);
    }
}

// ---- buttons

void TWhSetup::ButtonOkClick()
{
    SETUP_PARAMS got;
    GetSettings(got);
    // On a refusal the window stays open with the typed values still in place, so the engineer can
    // correct the field named in the message.
    if (const std::string bad = CheckSetupInput(got); !bad.empty()) {
        ShowErrorBox(this, bad, "Внимание");
        return;
    }
    const CONN_SETTINGS conn = got.GetConn();
    // Only a notice, not a refusal: settings may be prepared on a computer that lacks the port. It
    // appears when the record names a port but no row is chosen, e.g. ComPort 7 with an empty
    // device gives "COM7". A record without any port closes silently.
    if (conn.Type == CONN_SETTINGS::TypeSerial && !ListView->currentItem() &&
        (conn.ComPort >= 1 || !conn.ComDevice.empty())) {
        const std::string port =
            conn.ComDevice.empty() ? "COM" + std::to_string(conn.ComPort) : conn.ComDevice;
        ShowInfoBox(this, "Порт " + port + " на этом компьютере не найден.\nНомер порта оставлен прежним...",
                    "Внимание");
    }
    accept();
}

void TWhSetup::ButtonCancelClick()
{
    // Closes the window without handing over the typed values. What was applied at once, such as a
    // terminal address or stop numbers loaded from the database, is not rolled back.
    reject();
}

// Changes just the widgets; the values count once "ОК" is pressed. The number labels follow
// through the sliders' valueChanged signal.
void TWhSetup::ButtonStandartCritClick()
{
    TrackBarFloorCrit->setValue(0);
    TrackBarWeightCrit->setValue(0);
    TrackBarCurFloorCrit->setValue(5);
    CheckBoxUseOperativeAsTmp->setChecked(true);
}

// Applies the address without waiting for "ОК": it goes into the settings in force and to the
// terminal, each only if present. Cancelling the window afterwards does not undo it.
void TWhSetup::ButtonTerminalReopenClick()
{
    const std::string address = Utf8Left(Text(EditTerminalIp), SettingsTextMax);
    if (SettingsInForce)
        SettingsInForce->TerminalIp = address;
    if (Terminal)
        Terminal->SetAddress(address);
}

// Puts the same question on the terminal and in a box here, then tells three outcomes apart: the
// question could not be shown, the terminal answered, or the box was closed at this workplace. A
// "Нет" from the terminal proves the link just as well as a "Да".
void TWhSetup::ButtonCheckTerminalClick()
{
    const char *const text = "Нажмите кнопку \"Да\" на терминале комплектации...";
    const bool onTerminal = Terminal && Terminal->ShowYesNo(text);
    bool byTerminal = false;
    const bool yes = ShowOkDialog(this, text, "Внимание", onTerminal, &byTerminal);
    // Runs whichever side ended the question, so that a box closed here does not leave the
    // question standing on the terminal.
    if (Terminal)
        Terminal->HideForms();
    // The box closes by itself at the terminal's answer: say what came back.
    if (!onTerminal)
        LabelTerminalCheck->setText(Q("Вопрос не удалось показать на терминале"));
    else if (byTerminal)
        LabelTerminalCheck->setText(yes ? Q("Терминал ответил \"Да\": связь с терминалом работает")
                                        : Q("Терминал ответил \"Нет\": связь с терминалом работает"));
    else
        LabelTerminalCheck->setText(Q("Терминал не ответил: окно закрыто на рабочем месте"));
}

// The busy state is refreshed on each tick. The terminal is polled here only while its page is in
// front; on other pages the lamp and the test button keep their last state.
void TWhSetup::Timer1Timer()
{
    UpdateBusyState();
    if (PageControl1->currentWidget() != TabSheetTerminal || !Terminal)
        return;
    Terminal->Poll();
    QPalette pal = ShapeTerminal->palette();
    // Green for connected, grey for any other state. The palette is a copy, so it has to be handed
    // back with setPalette before the frame changes colour.
    pal.setColor(QPalette::Window,
                 Terminal->GetState() == TERMINAL::Connected ? QColor(0, 255, 0) : QColor(128, 128, 128));
    ShapeTerminal->setPalette(pal);
    Terminal->Poll();
    ButtonCheckTerminal->setEnabled(Terminal->GetState() == TERMINAL::Connected);
}

// Runs at each change of either edit and when the page opens, so it must cope with half-typed
// templates and an empty number. It only previews the name and does not advance the counter.
void TWhSetup::EditOrderFormatChange()
{
    LabelOrderExample->setText(
        Q("Пример названия наряда: ") +
        QString::fromStdString(ExpandFileTemplate(Text(EditOrderFormat), IntOf(EditOrderCounter))));
}

void TWhSetup::TabSheetOrderShow()
{
    EditOrderFormatChange();
}

void TWhSetup::sButtonClearOrderTemplateClick()
{
    // Clearing raises textChanged, which refreshes the example, so no extra call is needed.
    EditOrderFormat->clear();
}

void TWhSetup::sSpeedButton_NClick(const QString &caption)
{
    // The placeholder goes to the end of the text, not to the cursor: "%N/" and the %d button give
    // "%N/%d". The example is refreshed through textChanged.
    EditOrderFormat->setText(EditOrderFormat->text() + caption);
}

// ---- exchange

void TWhSetup::SpeedButtonExportClick()
{
    const QString name = ChooseExportFile ? ChooseExportFile(this) : QString();
    if (name.isEmpty())
        return;
    // The file receives what the window shows now, including changes not yet confirmed with "ОК",
    // and not the settings in force.
    SETUP_PARAMS p;
    GetSettings(p);
    std::string error;
    if (!ExportSettingsFile(p, name.toStdString(), error))
        ShowErrorBox(this, error, "Ошибка");
}

void TWhSetup::SpeedButtonImportClick()
{
    const QString name = ChooseImportFile ? ChooseImportFile(this) : QString();
    if (name.isEmpty())
        return;
    // This workstation's own switch, as the window shows it, stays.
    SETUP_PARAMS here(Settings);
    // The record may be older than the check box, since it is updated only by SetSettings and
    // GetSettings, so the box is read directly.
    here.EnableHardware = CheckBoxEnableHardware->isChecked();
    SETUP_PARAMS got;
    std::string error, warnings;
    // The import fills a separate record, so on failure the widgets stay as they were.
    if (!ImportSettingsFile(name.toStdString(), here, got, error, &warnings)) {
        ShowErrorBox(this, error, "Ошибка");
        return;
    }
    // The window is filled before any warnings are shown, so they do not stop the import and the
    // new values can be seen behind the message. They still need "ОК" to be accepted.
    SetSettings(got);
    if (!warnings.empty())
        ShowErrorBox(this, warnings, "Внимание");
}

// The owner is also the switch for messages: with a null owner the success box is left out. The
// return value tells the caller whether the save succeeded.
bool TWhSetup::SaveToDatabase(SETUP_PARAMS &p, QWidget *owner)
{
    if (!SaveConfigToDatabase(Db, p, model_, owner))
        return false;
    if (owner)
        ShowInfoBox(owner, "Настройки программы\nуспешно помещены\nв базу данных!", "ОК");
    return true;
}

// Loads into p and the live model and returns false when busy or when the load fails. It does not
// put p into the widgets; the caller does that with SetSettings. A null owner leaves out this
// method's own messages.
bool TWhSetup::LoadFromDatabase(SETUP_PARAMS &p, QWidget *owner)
{
    // The stop numbers go into the model the control thread is driving by.
    if (IsBusy()) {
        if (owner)
            ShowErrorBox(owner, BusyText, "Внимание");
        return false;
    }
    if (!LoadConfigFromDatabase(Db, p, model_, owner))
        return false;
    // The load may have changed stop numbers in the model, so the floor page and the special stops
    // are shown afresh. Without these two calls they would go on displaying the numbers from
    // before the import.
    ComboBoxZChange();
    ShowSpecialStops();
    if (owner)
        ShowInfoBox(owner, "Настройки программы успешно импортированы из базы данных!", "ОК");
    return true;
}

// Saves the settings in force, not what is typed in the window, unlike the export to a file.
// Without settings in force nothing happens.
void TWhSetup::sSpeedButtonSaveToDBClick()
{
    if (SettingsInForce)
        SaveToDatabase(*SettingsInForce, this);
}

void TWhSetup::SpeedButtonLoadFromDBClick()
{
    SETUP_PARAMS p;
    // The window's current values are the starting content of p for the load. On failure the
    // widgets keep what was typed.
    GetSettings(p);
    if (LoadFromDatabase(p, this))
        SetSettings(p);
}

// ---- the window

bool TWhSetup::IsBusy() const
{
    // Calling an empty std::function throws, so it is tested first and an empty one counts as not
    // busy.
    return Busy && Busy();
}

void TWhSetup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // "ОК" ends 8 px left of the middle, "Отмена" starts 8 px right of it.
    QWidget *panel = ButtonOk->parentWidget();
    // The buttons' coordinates are relative to the panel, so its offset is taken off the window's
    // middle. With a width of 760 and the panel at x = 9, the middle is 371: a 90 px wide "ОК"
    // starts at 273 and "Отмена" at 379.
    const int middle = width() / 2 - panel->x();
    ButtonOk->move(middle - 8 - ButtonOk->width(), 8);
    ButtonCancel->move(middle + 8, 8);
}

// Both accept() and reject() end here, as do Esc and the window's close button, so saving the
// position and stopping the timer happen in this one place however the window is closed.
void TWhSetup::done(int result)
{
    SaveFormPosition(this);
    Timer1->stop();
    QDialog::done(result);
}
