#pragma once

// The one data module: the connection to the warehouse database, the read-only
// session the reports run on, and every table and query dataset the data pages,
// the order queue, its wizard and the operation window work on.

#include "model/setup_params.h"
#include "operations/dataset.h"
#include "operations/db_connection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using DbSettingsSource = std::function<DB_SETTINGS()>;

// The settings record's block; evaluated by the caller, so only the program
// (not the tests) needs the live record.
inline DbSettingsSource SetupParamsDbSource()
{
    return [] { return SetupParams.Db; };
}

// libpq parameters of a settings block. `sslMode` empty means the block's own
// (the site's [Database] SslMode, "prefer" by default).
DbConnectParams ParamsFromSettings(const DB_SETTINGS &s, const std::string &sslMode = {});

class TDataModule1 : public QObject
{
    Q_OBJECT
public:
    // Creates the datasets and connects (see Open). `source` gives the connection
    // settings at every connect.
    explicit TDataModule1(QObject *owner, DbSettingsSource source = SetupParamsDbSource(),
                          const std::string &sslMode = {});
    ~TDataModule1() override;

    bool Open();
    bool SetConnected(bool connect);
    bool EnsurePosTable(bool connect);

    // The data sources the main window's ten navigators are bound to, in order
    // (DBNavigatoor1 .. DBNavigatoor10).
    std::vector<TPgDataSource *> NavigatorSources() const;
    TPgDataSet *DataSetByName(const std::string &name) const;
    TPgDataSource *SourceByName(const std::string &name) const;
    // Every dataset in creation order.
    const std::vector<TPgDataSet *> &DataSets() const { return all_; }
    // The datasets SetConnected opens, in that order.
    const std::vector<TPgDataSet *> &OpenOrder() const { return openOrder_; }

    // The picture the user card shows for the current user: users_image_file when
    // that file exists, else Users_Images//user_image_0.png beside the program,
    // else empty (no picture).
    QString CurrentUserPicture() const;

    // Set by the main window: true while it starts or closes (the video rows are
    // not re-read then).
    std::function<bool()> IsStartingOrClosing;

    TPgDatabase Database1{"Database1"};
    // The session the report engine runs its queries on: same database and
    // settings, refusing every write.
    TPgDatabase ReportDatabase{"ReportDatabase"};
    bool PosTableReady = false;
    std::string SslMode;

    TPgTable *Users, *Exes, *Details, *Tools, *Exes_Types, *Exes_States, *Dir_det, *Boxes, *Sections,
        *Users_Group, *Users_Group_Taboo, *Orders, *Order_List, *Queue, *Orders_Type, *Queue_EX;
    TPgQuery *Q_NewNum, *Q_NewEx, *Q_Uni, *Q_Dir_det, *Q_Group_Taboo_Del, *Q_Users_Group, *Q_Taboo,
        *Find_Details, *Q_Queue, *Q_Dir_det_2, *Q_Dir_det_3, *Q_Dir_Det_4, *Q_Order_List, *Q_Orders,
        *Q_Queue_Ord_1, *Q_Queue_Ord_2, *Q_Queue_Ord_3, *Q_Queue_Ord_4, *Find_Orders, *Q_Temp, *Q_Details,
        *Q_Details_G, *Q_Sections, *Q_Sections_2, *Video, *SqlQueryEi;

signals:
    // The user card changed: hide the password again and show this picture.
    void UserCardChanged(const QString &picture);
    // A section was stored: the storage-unit page repaints its two status panels.
    void StoragePanelsChanged();

public slots:
    void Users_SourceDataChange();
    void Exes_SourceDataChange();
    void Q_Dir_Det_4_SourceDataChange();
    void ItemListsDataChange(); // Sections, Boxes, Queue, Queue_EX sources
    void DetailsAfterScroll();
    void SectionsAfterPost();

private:
    TPgTable *AddTable(const std::string &name, const std::string &table);
    TPgQuery *AddQuery(const std::string &name, const std::string &sql);
    void RefreshItemLists();
    void RequeryVideo(const std::string &column, TPgDataSet *from, const std::string &field);
    bool Starting() const { return IsStartingOrClosing && IsStartingOrClosing(); }
    std::string HostPort() const;

    DbSettingsSource source_;
    std::vector<TPgDataSet *> all_;
    std::vector<TPgDataSet *> openOrder_;
    std::vector<TPgDataSource *> sources_;
};

extern TDataModule1 *DataModule1;

// The queries whose text is given in words (the item lists and section views).
extern const char *const QDirDet2Sql;
extern const char *const QDirDet3Sql;
extern const char *const QSectionsSql;
extern const char *const QSections2Sql;
