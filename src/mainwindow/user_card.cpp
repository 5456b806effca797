/*
 * Writes the user card's changes into the current row of Users: a typed password as its hash, the
 * pending edit as a post, and a picture as a file whose path goes into the row. SetPassword only
 * fills the field, so the hash is stored when PostOnEnter or StorePicture later posts the row.
 * Those posts go through PostUsers, which reports a refusal to the user. A null data module counts
 * as having no row.
 */
#include "mainwindow/user_card.h"

#include "mainwindow/logon_password.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <sodium.h>

namespace
{

QWidget *ReportOwner()
{
    return DbMainWindow() ? DbMainWindow() : DB_NO_WINDOW;
}

bool HasRow(TPgDataSet *users)
{
    return users && users->Active() && users->RecNo() >= 0;
}

bool PostUsers(TPgDataSet *users)
{
    if (users->Post())
        return true;
    // Kept in a local variable, so the address handed to DbError stays valid while the message is
    // shown.
    const DbFailure failure = users->LastFailure();
    DbError(ReportOwner(), "Не удалось сохранить данные пользователя...", &failure);
    return false;
}

} // namespace

TUserCard::TUserCard(TDataModule1 *dm, std::string dataFolder) : dm_(dm), folder_(std::move(dataFolder)) {}

bool TUserCard::SetPassword(const std::string &typed)
{
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!HasRow(users))
        return false;
    // The card never shows the stored password, so an empty box means "not changed" and counts as
    // success, not as a request to erase it.
    if (typed.empty())
        return true;
    std::string hash;
    if (!HashUserPassword(typed, hash))
        return false;
    return users->FieldByName("users_pass").SetValue(hash);
}

bool TUserCard::PostOnEnter()
{
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!users || !users->Editing())
        return false;
    // Read before the post, while the state still tells a new row from an edited one.
    const bool inserting = users->State() == DsState::Insert;
    if (!PostUsers(users))
        return false;
    if (inserting) {
        // The stored row carries the id the server gave it; keep it current
        // even when the table's order puts it elsewhere.
        const std::string id = users->FieldByName("users_id").AsString();
        if (!id.empty())
            users->Locate("users_id", id);
    }
    return true;
}

QString TUserCard::PictureFileFor(int userId, const QString &source) const
{
    // The suffix is the text after the last dot, in its own case: user 7 with "a.b.JPG" gives
    // "user_image_7.JPG", and a source without a suffix gives "user_image_7".
    const QString suffix = QFileInfo(source).suffix();
    return QString::fromStdString(folder_) + "Users_Images/user_image_" + QString::number(userId) +
           (suffix.isEmpty() ? QString() : "." + suffix);
}

bool TUserCard::StorePicture(const QString &source, QString &error)
{
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!HasRow(users)) {
        error = QStringLiteral("Нет пользователя для изображения");
        return false;
    }
    // Decoded before anything is posted or written, so an unreadable file leaves the row and the
    // folder untouched.
    const QImage picture(source);
    if (picture.isNull()) {
        error = QStringLiteral("Не удалось загрузить изображение из файла ") + source;
        return false;
    }
    const QString folder = QString::fromStdString(folder_) + "Users_Images";
    if (!QDir(folder).exists()) {
        error = QStringLiteral("Не найдена папка ") + folder;
        return false;
    }
    // A new row has no id before it is stored, and every picture of such rows
    // would share one file name.
    if (users->State() == DsState::Insert && !PostUsers(users)) {
        error = QStringLiteral("Не удалось сохранить данные пользователя");
        return false;
    }
    const int id = users->FieldByName("users_id").AsInteger();
    const QString target = PictureFileFor(id, source);
    // Lower case serves the format lookup only; the file name keeps its case. An empty suffix, or
    // one Qt cannot write, falls back to PNG.
    QByteArray format = QFileInfo(target).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "png"; // the extension names the file; the bytes stay a picture Qt reads
    // QSaveFile replaces the target only in commit(), so a failed write keeps the picture stored
    // there before.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, format.constData()) || !out.commit()) {
        error = QStringLiteral("Не удалось записать файл ") + target;
        return false;
    }
    // The path enters the row only after the file is in place. This post also stores whatever else
    // was being edited in the row.
    if (!users->FieldByName("users_image_file").SetValue(target.toStdString()) || !PostUsers(users)) {
        error = QStringLiteral("Не удалось сохранить данные пользователя");
        return false;
    }
    return true;
}
