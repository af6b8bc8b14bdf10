// The room session monitor: while the room is active it shows the session's user and elapsed
// time, and every ninth second reads the room record; an ended session empties the queue.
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

void Tfplayer::TmrHandleTimer()
{
    ++CekAkses;
    if (CekAkses >= 10) {
        // A failed poll ends the tick; the counter stays, so the next tick polls again.
        if (!LoggedStep(QStringLiteral("TmrHandleTimer "), [&] { PollRoomRecord(); }))
            return;
        CekAkses = 1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 seconds = std::llabs(sjam.secsTo(now));
    mnt = double(seconds / 60);
    durasi = double(seconds);
    Fdurasi = ElapsedTimeText(sjam, now);
    lbluser->setText(suser);
    lbljam->setText(Fdurasi);
}

Tfplayer::RoomRecord Tfplayer::ReadRoomRecord()
{
    module.Connected();
    SpCall.Close();
    SpCall.SetCommandText(CallText::CekRoom_id(Sys_idroom->value()));
    SpCall.Open();
    SetSelectorIndex(Sys_Status, SpCall.FieldByName(QStringLiteral("status")).AsInteger());
    SetSelectorIndex(Sys_Players, SpCall.FieldByName(QStringLiteral("players")).AsInteger());
    RoomRecord record;
    record.jam = SpCall.FieldByName(QStringLiteral("jam")).AsDateTime();
    Sys_Jam->setDateTime(record.jam);
    record.durasi = SpCall.FieldByName(QStringLiteral("durasi")).AsInteger();
    Sys_Durasi->setValue(record.durasi);
    Sys_Room->setText(SpCall.FieldByName(QStringLiteral("namaroom")).AsString());
    record.user = SpCall.FieldByName(QStringLiteral("user")).AsString();
    Sys_User->setText(record.user);
    return record;
}

void Tfplayer::PollRoomRecord()
{
    const RoomRecord record = ReadRoomRecord();
    sjam = record.jam;
    suser = record.user;

    if (Sys_Status->currentIndex() == 0 || Sys_Players->currentIndex() == 0) {
        module.Connected();
        SpCall.Close();
        SpCall.SetCommandText(CallText::DeleteLaguALLPlaylist(Sys_Room->text()));
        SpCall.ExecProc();
        FrezeON();
    }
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
