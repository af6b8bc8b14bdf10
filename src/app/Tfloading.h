#pragma once

#include "app/StartupWait.h"
#include "data/ThreadDataKoneksi.h"
#include "platform/DbConnectionString.h"
#include "platform/DbDataset.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class MarqueeStrip;
class QLabel;
class QSpinBox;
class QTimer;
class Tfmodule;
class Tfplayer;

// The loading window: the program's main window. Its timer walks the start-up in five steps a
// second apart (connections, room id, player window and registration, shares), then shows the
// player window modally; closing it ends the program. A step whose server gives no answer (the
// database server, or the sound server, not up yet) is tried again after a pause, with a notice
// on the window, until the server answers.
class Tfloading : public QWidget, public QueryWorkerResults {
    Q_OBJECT
public:
    explicit Tfloading(Tfmodule& module);
    ~Tfloading() override;

    Tfmodule& module;

    QLabel* Label1 = nullptr; // "Monitoring........."
    QLabel* Label2 = nullptr; // "Loading....."
    MarqueeStrip* marquee = nullptr;
    QLabel* lblMenunggu = nullptr; // what start-up waits for, while a server does not answer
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
    void CreatePlayerWindow();
    void MapSharesAndShowPlayer();
    void ShowPlayerModally();
    bool DriveInUse(const QString& drive) const;
    ThreadDataKoneksi& Worker();
    void WaitFor(int request);
    void WaitForAnswer(int& request, const std::function<int()>& askAgain);
    static QString HostText(const DbConnectionParameters& server); // "host" or "host:port"
    void NoteWaitBegins(const QString& what, const QString& reason);
    void NoteWaitEnded(StartupWait& wait, const QString& what, const QString& reason);
    void AddToLog(const QString& line);
    void StopWorker();
    void EndProgram();

    // Results of the query worker, on the window thread.
    void StoreRoomId(int roomId) override;
    void StoreValidasi(int value) override;
    void StoreMapping(const QStringList& list) override;
    void ServerUnanswered(int request, const QString& reason) override;
    void RequestFinished(int request) override;
    void LogCatalogueFailure(const QString& line) override;

    int roomIdRequest_ = 0;
    int validasiRequest_ = 0;
    QSet<int> finished_;
    QHash<int, QString> unanswered_; // requests the server gave no answer to, with the reason
    StartupWait databaseWait_;
    StartupWait soundWait_;
    QStringList logBeforePlayer_; // lines for the activity log, kept until the window exists
    bool workerStopped_ = false;
    QSet<QString> drivesMapped_; // letters mapped since the last unMAP, in upper case
};
