/*
 * Lets the user edit the database connection settings and checks them before they reach the
 * caller's record. FormCreate fills the fields from db_; ButtonOKClick gathers them into a
 * DbSetupInput and runs ApplyDbSetup on a copy. The copy is written back to db_ only if it was
 * accepted and differs, and Changed then tells the opener so. The caller's DB_SETTINGS is held by
 * reference, so it must outlive the window.
 */
#include "operations/form_db_setup.h"

#include "base/text_numbers.h"
#include "operations/db_helpers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

QPointer<TFormDbSetup> FormDbSetup;

namespace
{

constexpr int kTextMax = 63;

// Cuts the text before comparing, so a text of 70 characters whose first 63 equal the stored ones
// counts as unchanged. In UTF-8 a Cyrillic text of that length takes more than 63 bytes.
bool StoreText(std::string &field, const QString &edit)
{
    const std::string v = edit.left(kTextMax).toStdString(); // characters, not bytes
    if (v == field)
        return false;
    field = v;
    return true;
}

// A whole number, or nothing (the field's default). Text with anything else in it is
// refused: a typed mistake is never read as some other number.
bool WholeNumberOrEmpty(const QString &text)
{
    // The number is optional as a whole: " 15 ", "-5" and an empty text pass, while "15s", "1 5"
    // and a lone "-" do not. The sign is let through here; ApplyDbSetup deals with zero and
    // negative values.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?[0-9]+)?\\s*$"));
    return number.match(text).hasMatch();
}

} // namespace

// Makes all its checks before the first store, which is why a refusal can leave db untouched.
// After that, numbers that are too small are replaced rather than refused, and each setting is
// compared with the stored one to build the result.
bool ApplyDbSetup(DB_SETTINGS &db, const DbSetupInput &in, bool &accepted, std::string *refusal)
{
    const struct {
        const QString &text;
        const char *message;
    } numbers[] = {
        {in.Port, "Порт сервера базы данных должен быть числом от 1 до 65535"},
        {in.ConnectionTimeout, "Таймаут подключения должен быть целым числом секунд"},
        {in.CommandTimeout, "Таймаут команды должен быть целым числом миллисекунд"},
    };
    for (const auto &n : numbers)
        if (!WholeNumberOrEmpty(n.text)) {
            accepted = false;
            if (refusal)
                *refusal = n.message;
            return false;
        }
    int port = AnsiToInt(in.Port.toStdString());
    // Tested as an int, before the cast below: 70000 would turn into 4464 in 16 bits.
    accepted = port <= 65535;
    if (!accepted) {
        if (refusal)
            *refusal = numbers[0].message;
        return false;
    }
    bool changed = false;
    changed |= StoreText(db.Host, in.Host);
    // Zero or a negative port becomes 5432, PostgreSQL's default, so the value cast below lies
    // within 1..65535.
    if (port <= 0)
        port = 5432;
    if (static_cast<uint16_t>(port) != db.Port) {
        db.Port = static_cast<uint16_t>(port);
        changed = true;
    }
    changed |= StoreText(db.DatabaseName, in.DatabaseName);
    changed |= StoreText(db.UserName, in.UserName);
    changed |= StoreText(db.UserPassword, in.UserPassword);
    int conn = AnsiToInt(in.ConnectionTimeout.toStdString());
    // At least 1 second here; the command timeout below is in milliseconds and at least 100, so 50
    // is stored as 100.
    if (conn <= 0)
        conn = 1;
    if (conn != db.ConnectionTimeout) {
        db.ConnectionTimeout = conn;
        changed = true;
    }
    int cmd = AnsiToInt(in.CommandTimeout.toStdString());
    if (cmd < 100)
        cmd = 100;
    if (cmd != db.CommandTimeout) {
        db.CommandTimeout = cmd;
        changed = true;
    }
    return changed;
}

TFormDbSetup::TFormDbSetup(DB_SETTINGS &db, QWidget *owner) : QDialog(owner), db_(db)
{
    setObjectName("FormDbSetup");
    setWindowTitle("Настройка подключения к базам данных");
    setProperty("helpContext", 320);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget;
    tabs->addTab(page, "База данных");
    auto *group = new QGroupBox("Настройка подключения к базе данных", page);
    auto *form = new QFormLayout(group);
    auto field = [&](const char *name, const char *label) {
        auto *e = new QLineEdit(group);
        e->setObjectName(name);
        e->setMaxLength(255);
        form->addRow(new QLabel(label, group), e);
        return e;
    };
    EditHost = field("EditHost", "Адрес базы данных:");
    EditPort = field("EditPort", "Порт:");
    EditDatabaseName = field("EditDatabaseName", "Название базы:");
    EditUserName = field("EditUserName", "Логин:");
    EditUserPassword = field("EditUserPassword", "Пароль:");
    EditUserPassword->setEchoMode(QLineEdit::Password);
    EditConnectionTimeout = field("EditConnectionTimeout", "Таймаут подключения, сек:");
    EditCommandTimeout = field("EditCommandTimeout", "Таймаут команды, мс:");
    (new QVBoxLayout(page))->addWidget(group);

    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    auto *cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("ButtonCancel");
    connect(ok, &QPushButton::clicked, this, &TFormDbSetup::ButtonOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(tabs);
    top->addLayout(buttons);

    // Runs last because it writes into the edits created above.
    FormCreate();
}

void TFormDbSetup::FormCreate()
{
    EditHost->setText(QString::fromStdString(db_.Host));
    EditPort->setText(QString::number(db_.Port));
    EditDatabaseName->setText(QString::fromStdString(db_.DatabaseName));
    EditUserName->setText(QString::fromStdString(db_.UserName));
    EditUserPassword->setText(QString::fromStdString(db_.UserPassword));
    EditConnectionTimeout->setText(QString::number(db_.ConnectionTimeout));
    EditCommandTimeout->setText(QString::number(db_.CommandTimeout));
    // A long value (a generated password) shows from its start, not scrolled to its end.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setCursorPosition(0);
}

void TFormDbSetup::ButtonOKClick()
{
    // The order must follow the members of DbSetupInput: all seven are QString, so two swapped
    // fields would still compile.
    DbSetupInput in{EditHost->text(),          EditPort->text(),         EditDatabaseName->text(),
                    EditUserName->text(),      EditUserPassword->text(), EditConnectionTimeout->text(),
                    EditCommandTimeout->text()};
    bool accepted = true;
    std::string refusal;
    DB_SETTINGS copy = db_;
    const bool changed = ApplyDbSetup(copy, in, accepted, &refusal);
    if (!accepted) {
        // Without a Box hook the refusal is silent, but the focus still moves and the window stays
        // open.
        if (GetDbReportHooks().Box)
            GetDbReportHooks().Box(this, refusal, "Ошибка");
        // The field the refusal names takes the focus.
        QLineEdit *field = refusal.find("Таймаут подключения") == 0 ? EditConnectionTimeout
                           : refusal.find("Таймаут команды") == 0   ? EditCommandTimeout
                                                                     : EditPort;
        // The field was found by the opening words of the refusal, so those words must stay the
        // same here and in ApplyDbSetup. A text that matches neither timeout leads to the port.
        field->setFocus();
        field->selectAll();
        return;
    }
    if (changed) {
        db_ = copy;
        Changed = true;
    }
    accept();
}
