#pragma once

// The user card on the page "Пользователи" (TSUsers): the users grid
// DBGridEh1 with its navigator DBNavigatoor7, "Имя пользователя" DBEdit1,
// "Пароль" DBEdit2 (never shows a stored value), the group list
// DBLookupComboboxEh2, "сделать пароль видимым" sCheckBox1, the picture panel
// sPanel12 with Image2, and the hidden DBCheckBox1. The main window places
// this frame on TSUsers.

#include "mainwindow/user_card.h"

#include <QFrame>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class DataSetModel;
class DataWidgetBinder;
class DbLookupComboBox;
class TDBNavigatoor;

class TUserCardFrame : public QFrame
{
    Q_OBJECT
public:
    TUserCardFrame(QWidget *parent, TDataModule1 *dm, std::string dataFolder);
    ~TUserCardFrame() override;

    TUserCard &Card() { return *card_; }

    // The picture-opening dialog; default QFileDialog. Returns the chosen file,
    // empty when cancelled.
    std::function<QString(QWidget *owner)> ChoosePicture;
    // The error box for a picture that cannot be stored; default ShowErrorBox.
    std::function<void(QWidget *owner, const QString &text)> ShowError;

    // sPanel12DblClick: choose, store and show a picture.
    void sPanel12DblClick();

    // A change of user: the password the last user typed and did not store is
    // emptied, never stored, and hidden again. (The main window cancels the row's
    // unposted edit with every other.)
    void ForgetUnsaved();

    QTableView *DBGridEh1;
    TDBNavigatoor *DBNavigatoor7;
    QLineEdit *DBEdit1;
    QLineEdit *DBEdit2;
    DbLookupComboBox *DBLookupComboboxEh2;
    QCheckBox *sCheckBox1;
    QFrame *sPanel12;
    QLabel *Image2;
    QCheckBox *DBCheckBox1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void sCheckBox1Click(bool checked);
    void UserCardChanged(const QString &picture);

private:
    void DBEdit1KeyPress(QObject *box);
    // Posts the user row being edited (the password typed as its hash); false when
    // nothing was edited or the post was refused.
    bool StoreCard();
    void StoreTypedPassword();
    void ShowPicture(const QString &file);

    TDataModule1 *dm_;
    std::unique_ptr<TUserCard> card_;
    DataSetModel *model_;
    DataWidgetBinder *binder_;
    bool passwordStored_ = true;
};
