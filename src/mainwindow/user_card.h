#pragma once

// The user card of the page "Пользователи" without widgets: storing a typed
// password as its hash, posting with Enter, and the user's picture. The card
// never shows a stored password. user_card_frame.h is the window over it.

#include <QString>
#include <string>

class TDataModule1;

class TUserCard
{
public:
    // Pictures go to <dataFolder>Users_Images/ (`dataFolder` ends with "/").
    TUserCard(TDataModule1 *dm, std::string dataFolder);

    // A password typed into the card: its hash goes into users_pass of the
    // current row (which goes into edit). Empty text leaves the stored value.
    // False when there is no row or the hash cannot be made.
    bool SetPassword(const std::string &typed);

    // Enter in the name or password box: while Users is edited or inserted the
    // row is posted and stays (a new one becomes) the current row. False when
    // Users was not being edited, or the post failed (reported).
    bool PostOnEnter();

    // The file a picture of user `userId` is saved as: <folder>Users_Images/
    // user_image_<id><extension of `source`>.
    QString PictureFileFor(int userId, const QString &source) const;

    // Double click on the picture: loads the picture from `source`, saves it as
    // PictureFileFor the current user, stores that path in users_image_file
    // and posts. False with `error` set (row unchanged) when the picture cannot
    // be read, the folder is missing or the file cannot be written.
    bool StorePicture(const QString &source, QString &error);

    const std::string &DataFolder() const { return folder_; }

private:
    TDataModule1 *dm_;
    std::string folder_;
};
