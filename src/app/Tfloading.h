#pragma once

#include "data/ThreadDataKoneksi.h"
#include "platform/DbDataset.h"

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>

class MarqueeStrip;
class QLabel;
class QSpinBox;
class QTimer;
class Tfmodule;
class Tfplayer;

// The loading window: the program's main window. Its timer walks the start-up in five steps a
// second apart (connections, room id, player window and registration, shares), then shows the
// player window modally; closing it ends the program.
class Tfloading : public QWidget, public QueryWorkerResults {
    Q_OBJECT
public:
    explicit Tfloading(Tfmodule& module);
    ~Tfloading() override;

    Tfmodule& module;

    QLabel* Label1 = nullptr; // "Monitoring........."
    QLabel* Label2 = nullptr; // "Loading....."
    MarqueeStrip* marquee = nullptr;
    QSpinBox* spidroom = nullptr;
    QTimer* tmrloading = nullptr;
    StoredProcDataset SpCall;
    StoredProcDataset SpCallAuthen;

    int iloading = 0;
    QString NamaPC;
    std::unique_ptr<ThreadDataKoneksi> FThread;
    int validasi = 0;
    QStringList mappingan;
    QStringList Shared;
    std::unique_ptr<Tfplayer> player; // the player window, from step 4 on
    bool Terminated = false;          // the program was asked to end

    void tmrloadingTimer();
    void Mapped(const QString& sDrive, const QString& sUser, const QString& sPass,
                const QString& sIP, const QString& sMapping);
    void unMAP();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    // The player window's preparation turns the loading window into the monitoring note.
    void ShowMonitoring();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ConnectBoth();
    void AskRoomId();
    void CreatePlayerAndAskRegistration();
    void MapSharesAndShowPlayer();
    void ShowPlayerModally();
    bool DriveInUse(const QString& drive) const;
    ThreadDataKoneksi& Worker();
    void WaitFor(int request);
    void StopWorker();
    void EndProgram();

    // Results of the query worker, on the window thread.
    void StoreRoomId(int roomId) override;
    void StoreValidasi(int value) override;
    void StoreMapping(const QStringList& list) override;
    void RequestFinished(int request) override;
    void LogCatalogueFailure(const QString& line) override;

    int roomIdRequest_ = 0;
    int validasiRequest_ = 0;
    QSet<int> finished_;
    bool workerStopped_ = false;
    QSet<QString> drivesMapped_; // letters mapped since the last unMAP, in upper case
};
