/*
 * Builds the user card page and turns its widget events into stores of the current Users row.
 * Typing in the password box clears passwordStored_ and puts the row into edit; StoreTypedPassword
 * then hands the text to the card once. It has to run before the post, so that the hash travels
 * with the row: StoreCard does this for Enter and for leaving a box, and the navigator's post
 * button and the picture double click do it themselves. UserCardChanged, raised by the data
 * module, resets the password display and shows the picture.
 */
#include "mainwindow/user_card_frame.h"

#include "mainwindow/page_controls.h"

#include "base/message_box.h"
#include "operations/dataset_model.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

QString DefaultChoosePicture(QWidget *owner)
{
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Открыть изображение"), QString(),
                                        QStringLiteral("Изображения (*.png *.jpg *.jpeg *.bmp *.gif);;"
                                                       "Все файлы (*)"));
}

} // namespace

// With a null dm the widgets and layouts are still built, but no box is bound to data and binder_
// is null. ChoosePicture and ShowError start with working defaults and can be replaced by the
// owner of the frame.
TUserCardFrame::TUserCardFrame(QWidget *parent, TDataModule1 *dm, std::string dataFolder)
    : QFrame(parent), ChoosePicture(DefaultChoosePicture),
      ShowError([](QWidget *owner, const QString &text) { ShowErrorBox(owner, text, "Ошибка"); }), dm_(dm),
      card_(std::make_unique<TUserCard>(dm, std::move(dataFolder)))
{
    setObjectName("UserCardFrame");
    TPgDataSet *users = dm ? dm->Users : nullptr;

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName("DBGridEh1");
    // The grid shows no password column: the card never shows a stored value.
    model_ = new DataSetModel(users, {{"users_name", QStringLiteral("Имя пользователя"), false}}, this);
    model_->SetReadOnly(true);
    DBGridEh1->setModel(model_);
    BindTableView(DBGridEh1, model_);

    DBNavigatoor7 = new TDBNavigatoor(this);
    DBNavigatoor7->setObjectName("DBNavigatoor7");
    if (dm)
        DBNavigatoor7->SetDataSource(dm->SourceByName("Users_Source"));
    DBNavigatoor7->SetGrid(DBGridEh1);
    DBNavigatoor7->Button(5)->setToolTip(QStringLiteral("Добавить пользователя"));
    DBNavigatoor7->Button(6)->setToolTip(QStringLiteral("Удалить пользователя"));
    DBNavigatoor7->Button(7)->setToolTip(QStringLiteral("Изменить данные пользователя"));
    DBNavigatoor7->Button(8)->setToolTip(QStringLiteral("Обновить данные по пользователям"));
    // A password typed but not yet hashed goes into the row before the post.
    DBNavigatoor7->SetHandler(7, [this] {
        StoreTypedPassword();
        DBNavigatoor7->PostRow();
    });

    auto *nameCaption = new QLabel(QStringLiteral("Имя пользователя"), this);
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName("DBEdit1");
    auto *passCaption = new QLabel(QStringLiteral("Пароль"), this);
    DBEdit2 = new QLineEdit(this);
    DBEdit2->setObjectName("DBEdit2");
    DBEdit2->setEchoMode(QLineEdit::Password);
    auto *groupCaption = new QLabel(QStringLiteral("Группа\nпользователей"), this);
    DBLookupComboboxEh2 = new DbLookupComboBox(this);
    DBLookupComboboxEh2->setObjectName("DBLookupComboboxEh2");
    sCheckBox1 = new QCheckBox(QStringLiteral("сделать пароль видимым"), this);
    sCheckBox1->setObjectName("sCheckBox1");
    DBCheckBox1 = new QCheckBox(QStringLiteral("Признак администратора"), this);
    DBCheckBox1->setObjectName("DBCheckBox1");
    // Never shown by this code, yet bound to users_isadmin below like the visible boxes.
    DBCheckBox1->hide();
    sPanel12 = new QFrame(this);
    sPanel12->setObjectName("sPanel12");
    sPanel12->setFrameShape(QFrame::StyledPanel);
    sPanel12->setMinimumSize(160, 160);
    Image2 = new QLabel(sPanel12);
    Image2->setObjectName("Image2");
    Image2->setAlignment(Qt::AlignCenter);
    auto *pictureLayout = new QVBoxLayout(sPanel12);
    pictureLayout->addWidget(Image2);

    auto *card = new QGridLayout;
    card->addWidget(nameCaption, 0, 0);
    card->addWidget(DBEdit1, 0, 1);
    card->addWidget(passCaption, 1, 0);
    card->addWidget(DBEdit2, 1, 1);
    card->addWidget(sCheckBox1, 2, 1);
    card->addWidget(groupCaption, 3, 0);
    card->addWidget(DBLookupComboboxEh2, 3, 1);
    card->addWidget(DBCheckBox1, 4, 1);
    card->addWidget(sPanel12, 0, 2, 5, 1);
    card->setRowStretch(5, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(DBNavigatoor7);
    left->addWidget(DBGridEh1);
    auto *all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(card, 2);

    if (users) {
        binder_ = new DataWidgetBinder(users, this);
        binder_->Bind(DBEdit1, "users_name");
        binder_->Bind(DBCheckBox1, "users_isadmin");
        // Every group is offered, the administrators' included.
        if (!dm->Q_Users_Group->Active())
            dm->Q_Users_Group->Open();
        DBLookupComboboxEh2->Bind(users, "users_group_id", dm->Q_Users_Group, "users_group_name",
                                  "users_group_id");
        // The group chosen in the box is stored at once.
        connect(DBLookupComboboxEh2, &DbLookupComboBox::ValueChosen, this, [users = QPointer<TPgDataSet>(users)] {
            // The QPointer turns null if the dataset is destroyed first, so a late choice does
            // nothing. The post covers the whole edited row, not just the group.
            if (users && users->Editing() && !users->Post())
                ShowPostFailure(users);
        });
        connect(dm, &TDataModule1::UserCardChanged, this, &TUserCardFrame::UserCardChanged);
        // The signal tells only of changes from now on, so the picture of the row that is already
        // current is shown here.
        ShowPicture(dm->CurrentUserPicture());
    } else {
        binder_ = nullptr;
    }

    connect(sCheckBox1, &QCheckBox::toggled, this, &TUserCardFrame::sCheckBox1Click);
    // textEdited comes from the user's typing only, not from clear(), so emptying the box in code
    // never marks a password as waiting.
    connect(DBEdit2, &QLineEdit::textEdited, this, [this, users](const QString &) {
        passwordStored_ = false;
        // StoreCard acts only on a row in edit, so the first typed character has to start the
        // edit; otherwise Enter would store nothing. Without a current row no edit is started.
        if (users && users->Active() && users->RecNo() >= 0 && !users->Editing())
            users->Edit();
    });
    // Qt emits this on Enter and on loss of focus. The event filter sees Enter before the box
    // does, so StoreCard has usually hashed the text by then and this call finds nothing left to
    // do.
    connect(DBEdit2, &QLineEdit::editingFinished, this, &TUserCardFrame::StoreTypedPassword);
    DBEdit1->installEventFilter(this);
    DBEdit2->installEventFilter(this);
    // Left with a changed value, the name or the password is stored as its Enter stores it.
    StoreOnLeave(DBEdit1, [this] { StoreCard(); });
    // The tick that shows the password is part of it: a move to it leaves nothing.
    StoreOnLeave(DBEdit2, [this] { StoreCard(); }, {sCheckBox1});
    // The label lies over the panel and receives the clicks made on it, so both are watched.
    sPanel12->installEventFilter(this);
    Image2->installEventFilter(this);
}

TUserCardFrame::~TUserCardFrame() = default;

void TUserCardFrame::StoreTypedPassword()
{
    // Several events can ask for the same text to be stored. Without this test a late
    // editingFinished would set the hash again after the post and put the row back into edit.
    if (passwordStored_)
        return;
    passwordStored_ = true;
    card_->SetPassword(DBEdit2->text().toStdString());
}

void TUserCardFrame::ForgetUnsaved()
{
    // Marked as stored without storing: when the box later loses focus, StoreTypedPassword returns
    // at once and the dropped text never reaches a row.
    passwordStored_ = true;
    {
        const QSignalBlocker block(DBEdit2);
        DBEdit2->clear();
    }
    // If the box was ticked, this emits toggled, and sCheckBox1Click returns the password box to
    // hidden characters.
    sCheckBox1->setChecked(false);
}

bool TUserCardFrame::StoreCard()
{
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!users || !users->Editing())
        return false;
    // Hashing comes first so that the name and the new password go to the database in one post.
    StoreTypedPassword();
    return card_->PostOnEnter();
}

void TUserCardFrame::DBEdit1KeyPress(QObject *box)
{
    // The focus moves on only after a successful post: from the name to the password, from the
    // password to the group list. When the post is refused it stays where the user can correct the
    // value.
    if (!StoreCard())
        return;
    if (box == DBEdit1)
        DBEdit2->setFocus();
    else
        DBLookupComboboxEh2->setFocus();
}

void TUserCardFrame::sCheckBox1Click(bool checked)
{
    DBEdit2->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void TUserCardFrame::UserCardChanged(const QString &picture)
{
    // Another row (or the stored one): hide the password again and show nothing
    // typed for the previous row.
    sCheckBox1->setChecked(false);
    // Text still waiting to be hashed is kept; only text already handed to the card is cleared.
    if (passwordStored_) {
        const QSignalBlocker block(DBEdit2);
        DBEdit2->clear();
    }
    ShowPicture(picture);
}

void TUserCardFrame::ShowPicture(const QString &file)
{
    // An empty path and a file Qt cannot load both give a null pixmap, and the label is then
    // emptied so that the previous user's picture does not remain.
    const QPixmap pm = file.isEmpty() ? QPixmap() : QPixmap(file);
    if (pm.isNull())
        Image2->clear();
    else
        Image2->setPixmap(
            pm.scaled(sPanel12->size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TUserCardFrame::sPanel12DblClick()
{
    // An unset ChoosePicture is treated like a cancelled dialog.
    const QString file = ChoosePicture ? ChoosePicture(window()) : QString();
    if (file.isEmpty())
        return;
    // StorePicture posts the row, so a typed password has to be in it by then.
    StoreTypedPassword();
    QString error;
    if (!card_->StorePicture(file, error)) {
        if (ShowError)
            ShowError(window(), error);
        return;
    }
    if (dm_)
        ShowPicture(dm_->CurrentUserPicture());
    DBEdit1->setFocus();
    DBGridEh1->setFocus();
}

bool TUserCardFrame::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == DBEdit1 || watched == DBEdit2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. The event is not
        // consumed: it goes on to the box, which then emits editingFinished.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            DBEdit1KeyPress(watched);
    } else if ((watched == sPanel12 || watched == Image2) && event->type() == QEvent::MouseButtonDblClick) {
        sPanel12DblClick();
        // Consuming the double click keeps one made on Image2 from passing on to sPanel12, where
        // it would open the dialog a second time.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
