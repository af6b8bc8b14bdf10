// The catalogue search of the touch area: the search text becomes one search, deferred by a
// short timer, and the songs found fill the song list.
#include "catalogue/SongSearch.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "player/Tfplayer.h"
#include "shared/TruncText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

void Tfplayer::CariProcedur(int MYlimit, int TiSing, int siGol, int siKat, int siMod,
                            const QString& keyword)
{
    Q_UNUSED(MYlimit); // part of the call's form; the mode is read from its selector
    Q_UNUSED(siMod);
    SongSearchRequest request;
    request.emptyText = edtcari->text().isEmpty();
    request.group = siGol;
    request.category = siKat;
    request.mode = cbMode->currentIndex();
    request.byTitle = TiSing == 1;
    request.keyword = keyword;
    const SongSearchResult found = songSearch.Find(request);

    Edit2->setText(found.callText);
    if (found.answered) {
        AdvSonglist->clear();
        AdvSonglist->BeginUpdate();
        for (const FoundSong& song : found.songs)
            AdvSonglist->AddRow(QStringLiteral("<html>") + TruncText(song.title, 30) +
                                    QStringLiteral("<IND x=\"350\">") + TruncText(song.artist, 30) +
                                    QStringLiteral("</html>"),
                                song.song, QString::number(song.song));
    }
    AdvSonglist->EndUpdate();
}

void Tfplayer::CurrentSearch()
{
    CariProcedur(0, cbtitsing->currentIndex(), pSiGol, pSiKat, cbMode->currentIndex(),
                 edtcari->text());
}

void Tfplayer::edtcariChange()
{
    // The guest's keyword is always upper case, typed or set.
    const QString upper = edtcari->text().toUpper();
    if (upper != edtcari->text()) {
        const int cursor = edtcari->cursorPosition();
        edtcari->setText(upper);
        edtcari->setCursorPosition(cursor);
        return; // the change to upper case comes back here
    }
    EnableTimer(Timer1);
}

void Tfplayer::Timer1Timer()
{
    LoggedStep(QStringLiteral("edtCariChange "), [&] { CurrentSearch(); });
    Timer1->stop();
}

void Tfplayer::cbModeChange()
{
    try {
        CurrentSearch();
    } catch (const std::exception&) {
    }
}
