/*
 * Follows the start-up's path from the computer name to a room id, from there to the room's
 * registration and on to its song shares. Each step needs the result of the one before, so the
 * first that finds nothing reports a problem and ends the check with an empty list. The small
 * functions do one stored call each and let failures rise to CheckRoom, which turns them into a
 * problem line.
 */
#include "check/RoomCheck.h"

#include "check/CheckReport.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/ComputerName.h"
#include "platform/DbDataset.h"
#include "shared/Failure.h"

namespace {

// Gives 0 when no row comes back, which the caller takes as "no such room"; a row whose idroom is
// 0 counts the same.
int RoomIdOf(Tfmodule& module, const QString& computerName)
{
    StoredProcDataset call(&module.AdoConn, QStringLiteral("SpCall"));
    call.SetCommandText(CallText::Validasi_room(computerName));
    call.Open();
    return call.Eof() ? 0 : call.FieldByName(QStringLiteral("idroom")).AsInteger();
}

// Asks the second connection, AdoAuthen, while the room itself is looked up on AdoConn: both must
// be open for the whole check.
int RegistrationOf(Tfmodule& module, int roomId)
{
    StoredProcDataset call(&module.AdoAuthen, QStringLiteral("SpCallAuthen"));
    call.SetCommandText(CallText::validasi(roomId));
    call.Open();
    return call.FieldByName(QStringLiteral("validasi")).AsInteger();
}

QVector<SongShare> SharesOf(Tfmodule& module, int roomId)
{
    StoredProcDataset call(&module.AdoAuthen, QStringLiteral("SpCallAuthen"));
    call.SetCommandText(CallText::Mapping(roomId));
    call.Open();
    QVector<SongShare> shares;
    // The fields are filled by position, so their order must stay that of SongShare: ipshare
    // becomes the host and namemapping the share.
    for (call.First(); !call.Eof(); call.Next())
        shares.append({call.FieldByName(QStringLiteral("drive")).AsString(),
                       call.FieldByName(QStringLiteral("ipshare")).AsString(),
                       call.FieldByName(QStringLiteral("namemapping")).AsString(),
                       call.FieldByName(QStringLiteral("usershare")).AsString()});
    return shares;
}

} // namespace

QVector<SongShare> CheckRoom(Tfmodule& module, CheckReport& report)
{
    const QString name = ComputerName();
    const QString subject = QStringLiteral("room of this PC \"%1\"").arg(name);
    // One handler covers all three calls: whichever of them raises, the room gets a single problem
    // line and the caller an empty list, so the remaining checks still run.
    try {
        const int roomId = RoomIdOf(module, name);
        if (roomId == 0) {
            report.Problem(subject,
                           QStringLiteral("no room of the catalogue has this computer name; the "
                                          "player shows \"Room Anda Tidak Valid\""),
                           QStringLiteral("enter \"%1\" as the room's namapc in the catalogue's "
                                          "table room, or give this PC its room's name "
                                          "(hostnamectl set-hostname)")
                               .arg(name));
            return {};
        }
        if (RegistrationOf(module, roomId) == 0) {
            report.Problem(subject,
                           QStringLiteral("room %1 is not registered; the player shows \"Room "
                                          "Anda Tidak Valid\"")
                               .arg(roomId),
                           QStringLiteral("register room %1 in authentification.registrasi "
                                          "(validasi 1)")
                               .arg(roomId));
            return {};
        }
        const QVector<SongShare> shares = SharesOf(module, roomId);
        if (shares.isEmpty()) {
            report.Problem(subject,
                           QStringLiteral("room %1 has no song shares; the player shows "
                                          "\"Mappingan Server Tidak Tersedia \"")
                               .arg(roomId),
                           QStringLiteral("add the room's shares to authentification.sharelagu"));
            return {};
        }
        // Reached only when all three steps succeeded, for example as "room 7, registered, 3 song
        // shares".
        report.Ok(
            subject,
            QStringLiteral("room %1, registered, %2 song shares").arg(roomId).arg(shares.size()));
        return shares;
    } catch (const std::exception& failure) {
        report.Problem(subject, QStringLiteral("cannot be looked up: ") + FailureMessage(failure),
                       QStringLiteral("make the databases reachable (see above)"));
        return {};
    }
}
