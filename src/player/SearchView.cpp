// The catalogue search of the touch area: the search text becomes one search, deferred by a
// short timer; the search runs off the window thread and the songs found fill the song list
// when they arrive. A search that waits long, or that the server does not answer, says so over
// the list.
#include "catalogue/SongSearch.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "player/Tfplayer.h"
#include "shared/TruncText.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// A search that has waited this long is shown as waiting.
constexpr int kShownWaitingMs = 1000;

} // namespace

void Tfplayer::BuildSearchState()
{
    lblcari = new QLabel(this);
    lblcari->setGeometry(31, 352, 778, 35);
    lblcari->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    lblcari->setFont(font);
    lblcari->setStyleSheet(QStringLiteral("color: yellow; background: rgba(0, 0, 0, 160);"));
    lblcari->stackUnder(AdvPanel1); // over the song list, under the panels over the touch area
    lblcari->hide();
    tmrcari = new QTimer(this);
    tmrcari->setSingleShot(true);
    tmrcari->setInterval(kShownWaitingMs);
    connect(tmrcari, &QTimer::timeout, this, [this] {
        if (songSearch.Waiting())
            ShowSearchState(QStringLiteral("Mencari lagu ..."));
    });
}

void Tfplayer::ShowSearchState(const QString& text)
{
    lblcari->setText(text);
    lblcari->setVisible(!text.isEmpty());
}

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
    songSearch.Start(request);
    Edit2->setText(songSearch.CallText());
    ShowSearchState(QString());
    tmrcari->start();
}

void Tfplayer::ShowFoundSongs(const SongSearchResult& found)
{
    tmrcari->stop();
    ShowSearchState(QString());
    if (found.answered) {
        AdvSonglist->BeginUpdate();
        AdvSonglist->clear();
        for (const FoundSong& song : found.songs)
            AdvSonglist->AddRow(QStringLiteral("<html>") + TruncText(song.title, 30) +
                                    QStringLiteral("<IND x=\"350\">") + TruncText(song.artist, 30) +
                                    QStringLiteral("</html>"),
                                song.song, QString::number(song.song));
        AdvSonglist->EndUpdate();
    }
    // The server's own refusals stay silent; a server that did not answer is said, so that the
    // guest knows the list is not the search's.
    if (found.unanswered) {
        AddLog(QStringLiteral("CariProcedur ") + found.failure);
        ShowSearchState(QStringLiteral("Pencarian gagal: server database tidak menjawab"));
    }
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
