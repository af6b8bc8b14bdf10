// A database server that stops answering (SIGSTOP) while a guest's search waits for it: the
// controllers are answered at once all the while, the session monitor's polls fail with a line
// each, and once the server answers the newest search's songs fill the list; an older search
// that waited with it is never shown.
#include "data/Tfmodule.h"
#include "fault/ControllersMeanwhile.h"
#include "fault/RunningRoom.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "support/PrivateMariaDb.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

std::vector<int> Tags(const SmoothListBox& list)
{
    std::vector<int> tags;
    for (int row = 0; row < list.count(); ++row)
        tags.push_back(list.Tag(row));
    return tags;
}

} // namespace

TEST(ControllersDuringFrozenSearch, AreAnsweredAtOnceAndTheNewestSearchIsShownOnceTheServerIsBack)
{
    PrivateMariaDb database;
    ASSERT_TRUE(database.Running());
    RunningRoom room;
    Tfplayer& window = room.window;
    room.module.ServerLaguHost = database.Host();
    room.module.AdoConn.Close();

    // A first search leaves the search's session open, as in a room that has been searched in.
    ASSERT_EQ(room.Send(QStringLiteral("0#LAGU SATU")), QStringLiteral("99#"));
    ASSERT_TRUE(WaitUntil([&] {
        return !window.songSearch.Waiting() && Tags(*window.AdvSonglist) == std::vector<int>{9001};
    }));
    // Every song the list is given from here on; a row's hint is the last of it to be set.
    std::vector<int> shown;
    QObject::connect(window.AdvSonglist->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& row, const QModelIndex&, const QList<int>& roles) {
                         if (roles.contains(Qt::ToolTipRole))
                             shown.push_back(window.AdvSonglist->Hint(row.row()).toInt());
                     });

    database.Freeze();
    window.TmrHandle->start(); // the monitor polls at its first tick and goes on polling
    window.CekAkses = 9;
    // The older search waits for the server; the newer one is handed over behind it.
    ASSERT_EQ(room.Send(QStringLiteral("0#LAGU")), QStringLiteral("99#"));
    WaitUntil([] { return false; }, 200);
    ASSERT_EQ(room.Send(QStringLiteral("0#LAGU TIGA")), QStringLiteral("99#"));

    QElapsedTimer frozen;
    frozen.start();
    const ControllersMet met =
        SendVolumeAndVocalUntil(*room.controller, [&] { return frozen.elapsed() >= 20000; });
    const bool waitingShown =
        !window.lblcari->isHidden() && window.lblcari->text() == QStringLiteral("Mencari lagu ...");
    const int failedPolls =
        int(window.MemLog.Lines().filter(QStringLiteral("=>TmrHandleTimer ")).size());
    database.Thaw();

    EXPECT_LT(met.slowest, 1000) << "a controller waited for the frozen server";
    EXPECT_GE(met.answered, 40);
    EXPECT_TRUE(waitingShown);
    EXPECT_GE(failedPolls, 1);
    EXPECT_TRUE(shown.empty()) << "the list changed while the server was frozen";

    EXPECT_TRUE(WaitUntil([&] { return !window.songSearch.Waiting(); }, 10000));
    EXPECT_EQ(Tags(*window.AdvSonglist), std::vector<int>{9003});
    EXPECT_EQ(shown, std::vector<int>{9003}) << "the older search's songs were shown";
    EXPECT_TRUE(window.lblcari->isHidden());
    EXPECT_TRUE(window.MemLog.Lines().filter(QStringLiteral("=>CariProcedur ")).isEmpty());
}
