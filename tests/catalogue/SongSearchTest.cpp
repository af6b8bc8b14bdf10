// The catalogue search: patterns, call texts, the deferral and the rows, against the test
// server's catalogue.
#include "catalogue/SearchPattern.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/SmoothListBox.h"
#include "player/Tfplayer.h"
#include "support/TestDatabase.h"
#include "support/TestPlayer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

// Checks the catalogue search in two layers: SearchPattern alone, from keyword to wildcard
// pattern, and then the whole path through the player window. There a changed search text starts
// Timer1, whose tick leaves the call text in Edit2 and the rows in AdvSonglist. The window tests
// either run the event loop with Idle so that the tick can come, or call CurrentSearch and check
// the result without waiting.
TEST(SearchPattern, BackslashesGoPercentIsEscapedAndBlanksBecomeWildcards)
{
    // Each blank becomes a wildcard of its own, so two blanks give "%%" and blanks at the ends
    // count too. Backslashes in the keyword go, yet the one that escapes a typed percent stays in
    // the pattern.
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
    // Lets the deferral's timer fire.
    void Idle()
    {
        QTimer wait;
        wait.setSingleShot(true);
        QObject::connect(&wait, &QTimer::timeout, qApp, [] { QApplication::exit(0); });
        wait.start(100);
        QApplication::exec();
    }

    // Declared before the two references, which bind to its members.
    TestPlayer player;
    std::unique_ptr<Tfmodule>& module = player.module;
    std::unique_ptr<Tfplayer>& window = player.window;
};

} // namespace

TEST_F(SongSearchTest, TheFirstTickSearchesEverythingAndTypedTextGivesOneQuery)
{
    Idle();
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("CariJudulArtis(1,0,0,0,'','',0,20);"));
    EXPECT_FALSE(window->Timer1->isActive());

    // No event loop runs between the two changes, so the tick cannot come in between and only the
    // last text is queried.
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
    // The group 3 is the second argument and the mode index 1 the fourth. In the pattern, the
    // first percent is the typed one, escaped, and the second stands for the blank.
    EXPECT_EQ(window->Edit2->text(),
              QStringLiteral("CariJudulArtis(0,3,0,1,'100\\%%LOVE','',0,20);"));

    window->cbtitsing->setCurrentIndex(0); // artist
    window->edtcari->setText(QStringLiteral("o'neil"));
    window->CurrentSearch();
    // Index 0 moves the pattern from the fifth argument to the sixth. The quote is doubled by the
    // call text, as SearchPattern leaves it single.
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("CariJudulArtis(0,3,0,1,'','O''NEIL',0,20);"));
    EXPECT_EQ(window->AdvSonglist->count(), 0);
    EXPECT_FALSE(module->AdoConn.Connected()); // every search closes the connection
}
