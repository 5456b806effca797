#pragma once
// The `.wh` cargo-state files of the revision window and the placement sandbox.
#include <QString>
#include <string>

class QWidget;
class WAREHOUSE;

// The standard file dialog for a `.wh` file under the given filter; empty when cancelled.
QString ChooseWhFile(QWidget *owner, bool save, const QString &filter);
// Writes the model's cargo into path beside the old file and renames it over, so a failed
// write keeps the old file; a failure is shown as an error box owned by owner.
bool ExportCargoFile(QWidget *owner, WAREHOUSE &model, const QString &path);
