#pragma once

// Qt's own texts (standard buttons, the print and file dialogs) in Russian, from
// the translations installed with Qt.

class QCoreApplication;

// Installs Qt's Russian translations into the application; false when they are not
// installed (the dialogs then stay in English).
bool InstallQtTranslations(QCoreApplication &app);
