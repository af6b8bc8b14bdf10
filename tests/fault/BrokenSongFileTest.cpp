// Song files that cannot be played to their end, in a running room: no crash, and the room goes
// on with the next entry of its queue, or the promo screen when there is none.
#include "platform/MediaPlayer.h"
#include "player/TTimerThread_wmp.h"
#include "player/Tfplayer.h"
#include "support/MediaFixtures.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(BrokenSongFile, TheRoomGoesOnWithTheNextSongOrThePromoScreen)
{
    // Song 9001 is TEST\one.mkv, the damaged file; song 9003 is TEST\three.mkv, a sound one.
    QTemporaryDir drives;
    const QString folder = drives.path() + QStringLiteral("/C/TEST/");
    MakeKaraokeVideo(folder + QStringLiteral("three.mkv"), 3.0);
    const QByteArray whole = Contents(MakeKaraokeVideo(folder + QStringLiteral("one.mkv"), 3.0));
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray text = "Lagu Satu\nnot a video, only the song's words\n";

    const struct {
        const char* damage;
        QByteArray content;
        bool unplayable; // logged as such; a cut file plays up to the cut
        const char* queue;
        int next; // 0: the promo screen
    } cases[] = {
        {"cut after a third", whole.left(whole.size() / 3), false, "9001,9003", 9003},
        {"cut inside its header", whole.left(200), true, "9001,9003", 9003},
        {"empty", QByteArray(), true, "9001,9003", 9003},
        {"not a media file", text, true, "9001,9003", 9003},
        {"not a media file, last in the queue", text, true, "9001", 0},
    };
    qsizetype unplayable = 0;
    TestPlayer player(drives.path());
    Tfplayer& window = *player.window;
    window.Sys_Room->setText(QStringLiteral("PLAY 21"));
    window.Sys_Status->setCurrentIndex(1);
    window.Shared = {QStringLiteral("C")};
    window.show();
    for (const auto& c : cases) {
        QFile damaged(folder + QStringLiteral("one.mkv"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.content);
        damaged.close();
        CallTestProcedure(QStringLiteral("TestQueue(21,'%1')").arg(QLatin1String(c.queue)));

        window.next_lagu();
        EXPECT_EQ(window.onIDLagu, 9001) << c.damage;
        const bool wentOn = WaitUntil(
            [&] {
                return c.next != 0 ? window.onIDLagu == c.next &&
                                         window.wmp->playState() == MediaPlayer::Playing
                                   : window.bpromo && window.pnlpromo->isVisible();
            },
            15000);
        EXPECT_TRUE(wentOn) << c.damage << "\n"
                            << window.MemLog.Lines().join(QLatin1Char('\n')).toStdString();
        unplayable += c.unplayable ? 1 : 0;
        EXPECT_EQ(
            window.MemLog.Lines().filter(QStringLiteral("=>WMP Playstate Cannot play")).size(),
            unplayable)
            << c.damage;
        window.play_promo(); // the sound song is not played to its end
    }
    player.window.reset();
    EXPECT_EQ(TTimerThread_wmp::Running(), 0);
}
