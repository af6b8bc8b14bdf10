// The catalogue search: patterns, call texts, the deferral, the rows, a newer search over an
// older one and a server that does not answer, against the test server's catalogue.
#include "catalogue/SearchPattern.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

TEST(SearchPattern, BackslashesGoPercentIsEscapedAndBlanksBecomeWildcards)
{
    // The expected patterns fix the order of the steps. Backslashes have to go before percent
    // signs are escaped, or the escapes would be removed too, and blanks turn into wildcards only
    // after that: "100% LOVE" becomes 100\% and then %LOVE. Blanks are neither trimmed nor merged,
    // so the two between ROCK and ROLL give two wildcards. A quote passes through unchanged here.
    const struct {
        const char* keyword;
        const char* pattern;
    } cases[] = {
        {"", ""},         {" ROCK  ROLL ", "%ROCK%%ROLL%"},
        {"50%", "50\\%"}, {"100% LOVE", "100\\%%LOVE"},
        {"A\\B\\", "AB"}, {"IT'S", "IT'S"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPattern(QString::fromUtf8(c.keyword)), QString::fromUtf8(c.pattern))
            << c.keyword;
}

namespace {

class SongSearchTest : public ::testing::Test {
protected:
    // Lets the deferral's timer fire, and the search it started come back.
    void Idle()
    {
        QTimer wait;
        wait.setSingleShot(true);
        QObject::connect(&wait, &QTimer::timeout, qApp, [] { QApplication::exit(0); });
        // Has to outlast the interval of Timer1, or the loop would end before the deferred search
        // has been started.
        wait.start(100);
        QApplication::exec();
        Found();
    }

    void Found()
    {
        // A timeout here is recorded as a failure but leaves only this helper; the calling test
        // runs on.
        ASSERT_TRUE(WaitUntil([this] { return !window->songSearch.Waiting(); }));
    }

    // One search for the text, without the deferral's own.
    void SearchFor(const QString& text, bool waitForIt = true)
    {
        window->edtcari->setText(text);
        // A changed text has started the deferral; left running, it would send a second search for
        // the same text. The direct call below also searches when the text is unchanged and no
        // timer was started.
        window->Timer1->stop();
        window->CurrentSearch();
        if (waitForIt)
            Found();
    }

    std::vector<int> Tags() const
    {
        std::vector<int> tags;
        for (int row = 0; row < window->AdvSonglist->count(); ++row)
            tags.push_back(window->AdvSonglist->Tag(row));
        return tags;
    }

    QStringList SearchLogLines() const
    {
        return window->MemLog.Lines().filter(QStringLiteral("=>CariProcedur "));
    }

    TestPlayer player;
    // Aliases into player, so they have to be declared after it.
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(SongSearchTest, TheFirstTickSearchesEverythingAndTypedTextGivesOneQuery)
{
    // Nothing has been typed yet, so this is the tick of the timer the window starts with. The
    // empty search has 1 as its first argument, a typed one 0.
    Idle();
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("CariJudulArtis(1,0,0,0,'','',0,20);"));
    EXPECT_FALSE(window->Timer1->isActive());

    // No event loop runs between the two changes, so the deferral cannot fire for the first text.
    window->edtcari->setText(QStringLiteral("lagu"));
    window->edtcari->setText(QStringLiteral("lagu s"));
    EXPECT_EQ(window->edtcari->text(), QStringLiteral("LAGU S"));
    EXPECT_TRUE(window->Timer1->isActive());
    Idle();
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("CariJudulArtis(0,0,0,0,'LAGU%S','',0,20);"));
    ASSERT_EQ(window->AdvSonglist->count(), 1);
    EXPECT_EQ(window->AdvSonglist->Notes(0),
              QStringLiteral("<html>Lagu Satu<IND x=\"350\">Penyanyi Satu</html>"));
    EXPECT_EQ(window->AdvSonglist->Tag(0), 9001);
    EXPECT_EQ(window->AdvSonglist->Hint(0), QStringLiteral("9001"));

    // The same text again: no change, no query.
    window->edtcari->setText(QStringLiteral("LAGU S"));
    EXPECT_FALSE(window->Timer1->isActive());
}

TEST_F(SongSearchTest, TheFieldModeAndGroupGoIntoTheCallText)
{
    window->edtcari->setText(QStringLiteral("100% love"));
    window->pSiGol = 3;
    window->cbMode->setCurrentIndex(1);
    window->CurrentSearch();
    // The group 3 arrives as the second argument and the mode's index 1 as the fourth.
    EXPECT_EQ(window->Edit2->text(),
              QStringLiteral("CariJudulArtis(0,3,0,1,'100\\%%LOVE','',0,20);"));

    // Searching by artist moves the pattern from the fifth argument to the sixth; the apostrophe
    // is doubled so that it does not end the SQL string.
    window->cbtitsing->setCurrentIndex(0); // artist
    window->edtcari->setText(QStringLiteral("o'neil"));
    window->CurrentSearch();
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("CariJudulArtis(0,3,0,1,'','O''NEIL',0,20);"));
    Found();
    EXPECT_EQ(window->AdvSonglist->count(), 0);
}

TEST_F(SongSearchTest, ANewerSearchIsTheOneShown)
{
    for (const char* keyword : {"LAGU TIGA", "LAGU DUA", "LAGU SATU"})
        SearchFor(QLatin1String(keyword), false);
    EXPECT_EQ(window->Edit2->text(),
              QStringLiteral("CariJudulArtis(0,0,0,0,'LAGU%SATU','',0,20);"));
    // One wait covers all three searches: the rows must be those of the last, 9001, whatever
    // became of the earlier two.
    Found();
    EXPECT_EQ(Tags(), std::vector<int>{9001});
    EXPECT_TRUE(window->lblcari->isHidden());
}

TEST_F(SongSearchTest, OnlyASearchTheServerDidNotAnswerIsLoggedAndShownOverTheList)
{
    // Fills the list with a song other than the one searched for below, so that a failed search
    // that touched the rows would show.
    SearchFor(QStringLiteral("LAGU TIGA"));
    ASSERT_EQ(Tags(), std::vector<int>{9003});

    const QString host = module->ServerLaguHost;
    const QString database = module->DatabaseLagu;
    // A closed port gives no answer at all, which is logged and shown. An unknown database is
    // refused by a server that does answer, so neither happens.
    const struct {
        const char* name;
        QString host;
        QString database;
        bool said;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1;Port=") + QString::number(ClosedLoopbackPort()),
         database, true},
        {"the server's own refusal", host, QStringLiteral("no_such_catalogue"), false},
    };
    for (const auto& c : cases) {
        // The log keeps its earlier lines, so each case counts only what it adds.
        const qsizetype before = SearchLogLines().size();
        module->ServerLaguHost = c.host;
        module->DatabaseLagu = c.database;
        SearchFor(QStringLiteral("LAGU SATU"));
        EXPECT_EQ(Tags(), std::vector<int>{9003}) << c.name << ": the list keeps its songs";
        EXPECT_EQ(SearchLogLines().size(), before + (c.said ? 1 : 0)) << c.name;
        EXPECT_EQ(!window->lblcari->isHidden(), c.said) << c.name;
        if (c.said) {
            EXPECT_EQ(window->lblcari->text(),
                      QStringLiteral("Pencarian gagal: server database tidak menjawab"));
        }

        // Once the server answers, the next search shows its songs and nothing else.
        module->ServerLaguHost = host;
        module->DatabaseLagu = database;
        SearchFor(QStringLiteral("LAGU SATU"));
        EXPECT_EQ(Tags(), std::vector<int>{9001}) << c.name;
        EXPECT_TRUE(window->lblcari->isHidden()) << c.name;
        // Puts 9003 back in the list, which the next case expects to find kept.
        SearchFor(QStringLiteral("LAGU TIGA"));
    }
}
