// The room session monitor: while the room is active it shows the session's user and elapsed
// time, and every ninth second reads the room record; an ended session empties the queue. The
// record is read off the window thread, on a session of the poll's own, so that a database that
// stops answering never holds the window; what the poll read is shown when it comes back.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "player/SessionTime.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <cstdlib>

namespace {

// A selector index from a record value: values without an item leave no selection.
void SetSelectorIndex(QComboBox* selector, int index)
{
    selector->setCurrentIndex(index >= 0 && index < selector->count() ? index : -1);
}

} // namespace

Tfplayer::RoomRecord Tfplayer::RoomRecordOf(const StoredProcDataset& dataset)
{
    RoomRecord record;
    record.status = dataset.FieldByName(QStringLiteral("status")).AsInteger();
    record.players = dataset.FieldByName(QStringLiteral("players")).AsInteger();
    record.jam = dataset.FieldByName(QStringLiteral("jam")).AsDateTime();
    record.durasi = dataset.FieldByName(QStringLiteral("durasi")).AsInteger();
    record.namaroom = dataset.FieldByName(QStringLiteral("namaroom")).AsString();
    record.user = dataset.FieldByName(QStringLiteral("user")).AsString();
    return record;
}

void Tfplayer::TmrHandleTimer()
{
    ++CekAkses;
    // A failed poll leaves the counter, so the next tick polls again; one poll at a time.
    if (CekAkses >= 10 && !roomRecordPoll.Busy())
        StartRoomRecordPoll();
    ShowSessionTime();
}

void Tfplayer::ShowSessionTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 seconds = std::llabs(sjam.secsTo(now));
    mnt = double(seconds / 60);
    durasi = double(seconds);
    Fdurasi = ElapsedTimeText(sjam, now);
    lbluser->setText(suser);
    lbljam->setText(Fdurasi);
}

Tfplayer::RoomRecord Tfplayer::ReadRoomRecord(DbConnection& session, const QString& readRecord)
{
    StoredProcDataset call(&session, QStringLiteral("SpCall"));
    call.SetCommandText(readRecord);
    call.Open();
    const RoomRecord record = RoomRecordOf(call);
    call.Close();
    return record;
}

void Tfplayer::ReadRoomRecordThen(std::function<void(const RoomRecordArrival&)> arrived)
{
    ++roomRecordReads;
    const QString readRecord = CallText::CekRoom_id(Sys_idroom->value());
    roomRecordRead.Run(
        module.CatalogueConnectionString(), [this, readRecord, arrived](DbConnection& session) {
            std::optional<RoomRecord> record;
            QString failure;
            try {
                record = ReadRoomRecord(session, readRecord);
            } catch (const std::exception& error) {
                failure = FailureMessage(error);
            }
            // The window is there while the read's result can come back: the worker is its own.
            return std::function<void()>([this, record, failure, arrived] {
                RoomRecordArrival arrival;
                arrival.failure = failure;
                if (record)
                    arrival.activate = [this, record = *record] { return Activate(record); };
                arrived(arrival);
            });
        });
}

void Tfplayer::ShowRoomRecord(const RoomRecord& record)
{
    SetSelectorIndex(Sys_Status, record.status);
    SetSelectorIndex(Sys_Players, record.players);
    Sys_Jam->setDateTime(record.jam);
    Sys_Durasi->setValue(record.durasi);
    Sys_Room->setText(record.namaroom);
    Sys_User->setText(record.user);
}

void Tfplayer::StartRoomRecordPoll()
{
    const QString readRecord = CallText::CekRoom_id(Sys_idroom->value());
    const int readsAtStart = roomRecordReads;
    roomRecordPoll.Run(module.CatalogueConnectionString(), [this, readRecord,
                                                            readsAtStart](DbConnection& session) {
        PolledRoom polled;
        try {
            polled.record = ReadRoomRecord(session, readRecord);
            StoredProcDataset call(&session, QStringLiteral("SpCall"));
            // A status or players value of 0 ends the session; other values count as active.
            if (polled.record->status == 0 || polled.record->players == 0) {
                call.SetCommandText(CallText::DeleteLaguALLPlaylist(polled.record->namaroom));
                call.ExecProc();
                polled.ended = true;
                session.Close(); // the room goes on standby: no poll for a while
            }
        } catch (const std::exception& failure) {
            polled.failure = FailureMessage(failure);
        }
        // The window is there while the poll's result can come back: the poll is its own.
        return std::function<void()>(
            [this, polled, readsAtStart] { ShowPolledRoom(polled, readsAtStart); });
    });
}

void Tfplayer::ShowPolledRoom(const PolledRoom& polled, int readsAtStart)
{
    // The room went on standby meanwhile, or was activated again from a newer read.
    if (!TmrHandle->isActive() || roomRecordReads != readsAtStart)
        return;
    if (polled.record) {
        ShowRoomRecord(*polled.record);
        sjam = polled.record->jam;
        suser = polled.record->user;
        ShowSessionTime();
    }
    if (!polled.failure.isEmpty()) {
        AddLog(QStringLiteral("TmrHandleTimer ") + polled.failure);
        return;
    }
    if (polled.ended)
        FrezeON();
    CekAkses = 1;
}

void Tfplayer::Sys_PlayersChange()
{
    LoggedStep(QStringLiteral("SysPlayerCahnge "), [&] {
        if (Sys_Status->currentIndex() != 1)
            return;
        if (Sys_Players->currentIndex() == 0) {
            pnlStanby->show();
            Sys_Status->setCurrentIndex(0);
        }
        FrezeON();
    });
}
