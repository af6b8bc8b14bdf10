// The room's services, each made alone against the test server's catalogue (and a media player
// of its own where it plays), without a player window: the queue's listing, the song search, the
// running texts, the song's record and the key and tempo steps.
#include "catalogue/RoomQueue.h"
#include "catalogue/SongSearch.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "media/KeyTempo.h"
#include "media/RunningTextCycle.h"
#include "platform/MediaPlayer.h"
#include "platform/PageBridge.h"
#include "player/SongPlayback.h"
#include "support/TestDatabase.h"
#include "support/TestFolders.h"
#include "support/TestPlayer.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// A data module on a program folder of the test's own, its catalogue the test server's; and an
// object on this thread, where the services hand their results.
class RoomServicesTest : public ::testing::Test {
protected:
    // The settings go into the folder before the module is made on it, so they are there whenever
    // the module looks for them; the null audio output keeps the tests silent.
    RoomServicesTest()
    {
        folder.WriteSettings(QStringLiteral("ServerLaguHost=") + TestServerHost() +
                                 QStringLiteral("\r\nDatabaseLagu=karaoke\r\n"),
                             QStringLiteral("[Linux]\r\nAudioOutput=null\r\n"));
        module = std::make_unique<Tfmodule>(folder.Path());
    }

    // Members are destroyed in reverse order, so the module goes before the folder it was made on.
    // The services are locals of each test and are gone before any of these.
    TestProgramFolder folder;
    std::unique_ptr<Tfmodule> module;
    QObject room; // the thread the results come back to
};

std::vector<int> SongsOf(const QueueListing& listing)
{
    std::vector<int> songs;
    for (const QueueEntry& entry : listing.entries)
        songs.push_back(entry.song);
    return songs;
}

} // namespace

TEST_F(RoomServicesTest, TheQueueIsListedHeadFirstAndEachCallerHearsAfterItIsShown)
{
    // The queue is filled with 9003 ahead of 9001, so a listing sorted by song id would fail the
    // comparison.
    CallTestProcedure(QStringLiteral("TestQueue(21,'9003,9001')"));
    std::vector<QueueListing> shown;
    QStringList order;
    // The callback writes to shown and order by reference, so both are declared before the queue
    // and outlive it.
    RoomQueue queue(*module, &room, [&](const QueueListing& listing) {
        shown.push_back(listing);
        order.append(QStringLiteral("shown"));
    });
    bool heard = false;
    queue.List(QStringLiteral("PLAY 21"), [&](const QueueListing& listing) {
        order.append(QStringLiteral("then"));
        heard = true;
        EXPECT_EQ(SongsOf(listing), (std::vector<int>{9003, 9001}));
    });
    ASSERT_TRUE(WaitUntil([&] { return heard; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("shown"), QStringLiteral("then")}));
    // One List call must show exactly one listing. The assertion also stops the test before
    // shown[0] is read from an empty vector.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].answered);
    EXPECT_TRUE(shown[0].complete);
    EXPECT_EQ(shown[0].count, 2);
    EXPECT_EQ(shown[0].entries[0].title, QStringLiteral("Lagu Tiga"));

    CallTestProcedure(QStringLiteral("TestQueue(21,'')"));
    // Without this reset the wait below would end at once on the true left by the first listing.
    heard = false;
    queue.List(QStringLiteral("PLAY 21"), [&](const QueueListing&) { heard = true; });
    ASSERT_TRUE(WaitUntil([&] { return heard; }));
    // An empty queue still counts as answered: no entries, a count of 0 and no next song. The
    // first listing is still in shown, hence back().
    EXPECT_TRUE(shown.back().answered);
    EXPECT_TRUE(shown.back().entries.empty());
    EXPECT_EQ(shown.back().count, 0);
    EXPECT_FALSE(shown.back().next.has_value());
}

TEST_F(RoomServicesTest, ASearchFindsItsSongsAndOnlyTheNewestIsShown)
{
    std::vector<SongSearchResult> shown;
    SongSearch search(*module, &room,
                      [&](const SongSearchResult& found) { shown.push_back(found); });
    // Both searches start without a wait between them, so the second overtakes the first while its
    // answer may still be outstanding.
    for (const char* keyword : {"LAGU TIGA", "LAGU SATU"}) {
        SongSearchRequest request;
        request.keyword = QLatin1String(keyword);
        search.Start(request);
    }
    // The call text belongs to the search started last, and the space in the keyword has become a
    // wildcard: LAGU SATU is sent as LAGU%SATU.
    EXPECT_EQ(search.CallText(), QStringLiteral("CariJudulArtis(0,0,0,0,'LAGU%SATU','',0,20);"));
    ASSERT_TRUE(WaitUntil([&] { return !search.Waiting(); }));
    ASSERT_FALSE(shown.empty());
    const SongSearchResult& newest = shown.back();
    EXPECT_EQ(newest.callText, search.CallText());
    EXPECT_TRUE(newest.answered);
    ASSERT_EQ(newest.songs.size(), 1u);
    EXPECT_EQ(newest.songs[0].song, 9001);
    EXPECT_EQ(newest.songs[0].artist, QStringLiteral("Penyanyi Satu"));
    for (const SongSearchResult& result : shown)
        EXPECT_EQ(result.callText, search.CallText()); // the older search is never shown
}

TEST_F(RoomServicesTest, TheRunningTextsCycleWithAnEmptyPassFirst)
{
    RunningTextCycle texts(*module);
    QStringList passes;
    // Six passes cover one whole cycle and its wrap: empty, t1, t2, t3, then empty and t1 again.
    for (int pass = 0; pass < 6; ++pass)
        passes.append(texts.NextPass(QStringLiteral("PLAY 21")));
    EXPECT_EQ(passes, (QStringList{QString(), QStringLiteral("t1"), QStringLiteral("t2"),
                                   QStringLiteral("t3"), QString(), QStringLiteral("t1")}));
    texts.Restart();
    EXPECT_EQ(texts.NextPass(QStringLiteral("SESSION 23")), QString());
    // The empty pass is itself an entry, so a cycle without texts holds one empty string and is
    // not an empty list.
    EXPECT_EQ(texts.Texts(), QStringList{QString()});
}

TEST_F(RoomServicesTest, TheSongsRecordIsReadIntoTheCurrentSong)
{
    SongPlayback playback(*module, &room, [] {});
    EXPECT_EQ(playback.Song().onIDLagu, 0);
    // No wait follows, so the record has to be read by the time LoadSong returns. The call is
    // closed before the fields are checked, which shows that the song keeps its own values.
    playback.LoadSong(CallText::SelectLagu(9002));
    playback.CloseSongCall();
    EXPECT_EQ(playback.Song().onIDLagu, 9002);
    EXPECT_EQ(playback.Song().onJudul, QStringLiteral("ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(playback.Song().onVol, 70);
    playback.ClearSongId();
    EXPECT_EQ(playback.Song().onIDLagu, 0);
}

TEST_F(RoomServicesTest, KeyAndTempoStepsReachTheMediaPlayerWithinTheirLimits)
{
    // KeyTempo is given a pointer to the player, so the player is declared first and destroyed
    // last.
    MediaPlayer player(nullptr, QStringLiteral("null"));
    QStringList refused;
    KeyTempo keyTempo(&player, [&](const QString& line) { refused.append(line); });
    keyTempo.Page().Navigate(QStringLiteral(ROOMPLAYER_PAGE));

    // One press of 3 puts the pitch at step 6 and the player at 100 cents, which is one semitone
    // up.
    EXPECT_TRUE(keyTempo.Press(3));
    EXPECT_EQ(keyTempo.Pitch(), 6);
    EXPECT_DOUBLE_EQ(player.pitchCents(), 100);
    EXPECT_TRUE(keyTempo.Press(6));
    EXPECT_EQ(keyTempo.Tempo(), 6);
    EXPECT_GT(player.speed(), 1.0);
    // The key goes no higher than its limit, and nothing more is sent.
    int presses = 0;
    while (keyTempo.Press(3))
        ++presses;
    const int top = keyTempo.Pitch();
    // The press that ended the loop was already refused; this second one shows that further
    // presses at the limit leave the step where it is.
    EXPECT_FALSE(keyTempo.Press(3));
    EXPECT_EQ(keyTempo.Pitch(), top);
    EXPECT_GT(presses, 0);
    keyTempo.Reset();
    EXPECT_EQ(keyTempo.Pitch(), KeyTempo::NormalStep);
    EXPECT_EQ(keyTempo.Tempo(), KeyTempo::NormalStep);
    // The callback must have stayed unused throughout, even for the presses refused at the limit.
    EXPECT_TRUE(refused.isEmpty());
}
