// The promo folder emptied or removed while the promo screen runs: each tick logs one line and
// leaves the last picture up, and pictures that come back under their names show again.
#include "player/Tfplayer.h"
#include "support/TestPlayer.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

TEST(PromoFolderFault, TheLastPictureStaysUntilThePicturesComeBack)
{
    const struct {
        const char* fault;
        std::function<void(const QString&)> apply;
    } cases[] = {
        {"emptied",
         [](const QString& folder) {
             for (const QString& name : QDir(folder).entryList(QDir::Files))
                 QFile::remove(folder + QLatin1Char('/') + name);
         }},
        {"removed", [](const QString& folder) { QDir(folder).removeRecursively(); }},
    };
    for (const auto& c : cases) {
        TestPlayer player;
        Tfplayer& window = *player.window;
        window.show();
        const auto shown = [&] { return window.imgpromo->pixmap().toImage().pixelColor(1, 1); };
        const auto failedTicks = [&] {
            return window.MemLog.Lines().filter(QStringLiteral("=>Timer Change Image ")).size();
        };
        window.play_promo();
        window.timerImageTimer();
        ASSERT_EQ(shown(), QColor(Qt::blue)) << c.fault;

        c.apply(player.folder.PromoFolder());
        for (int tick = 1; tick <= 3; ++tick) {
            window.timerImageTimer();
            EXPECT_EQ(failedTicks(), tick) << c.fault;
            EXPECT_EQ(shown(), QColor(Qt::blue)) << c.fault;
        }
        EXPECT_TRUE(window.pnlpromo->isVisible()) << c.fault;

        // The list read at creation still names them: they show again as they come back.
        player.folder.WritePictures();
        window.timerImageTimer(); // the blue one again
        window.timerImageTimer();
        EXPECT_EQ(failedTicks(), 3) << c.fault;
        EXPECT_EQ(shown(), QColor(Qt::red)) << c.fault;
    }
}
