#pragma once

// The window in which the database connection settings are edited: shown at
// start when the database cannot be reached, and from the set-up bar. It changes
// only the settings record in memory; its openers decide whether to save.

#include "model/setup_params.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;

// What the seven fields hold when OK is pressed.
struct DbSetupInput {
    QString Host, Port, DatabaseName, UserName, UserPassword, ConnectionTimeout, CommandTimeout;
};

// Stores the input into the block by the dialog's rules; returns whether any
// value changed. A port above 65535 is refused (false in `accepted`, nothing
// stored), because the 16-bit field would wrap it to another port.
// accepted false (nothing changed) when a number field holds anything but a whole
// number, or the port is above 65535; refusal then says which field.
bool ApplyDbSetup(DB_SETTINGS &db, const DbSetupInput &in, bool &accepted, std::string *refusal = nullptr);

class TFormDbSetup : public QDialog
{
    Q_OBJECT
public:
    TFormDbSetup(DB_SETTINGS &db, QWidget *owner = nullptr);

    bool Changed = false;

    QLineEdit *EditHost, *EditPort, *EditDatabaseName, *EditUserName, *EditUserPassword,
        *EditConnectionTimeout, *EditCommandTimeout;

public slots:
    void FormCreate();
    void ButtonOKClick();

private:
    DB_SETTINGS &db_;
};

extern QPointer<TFormDbSetup> FormDbSetup;
