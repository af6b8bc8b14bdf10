// The catalogue search of the touch area: the search text becomes one query, deferred by a short
// timer, and the result fills the song list.
#include "catalogue/SearchPattern.h"
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/SmoothListBox.h"
#include "platform/TimerControl.h"
#include "player/Tfplayer.h"
#include "shared/Failure.h"
#include "shared/TruncText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

void Tfplayer::CariProcedur(int MYlimit, int TiSing, int siGol, int siKat, int siMod,
                            const QString& keyword)
{
    Q_UNUSED(MYlimit); // part of the call's form; the mode is read from its selector
    Q_UNUSED(siMod);
    try {
        const QString pattern = SearchPattern(keyword);
        const int emptyTextFlag = edtcari->text().isEmpty() ? 1 : 0;
        AdoSpFlast.Close();
        AdoSpFlast.SetCommandText(CallText::CariJudulArtis(
            emptyTextFlag, siGol, siKat, cbMode->currentIndex(), TiSing == 1 ? pattern : QString(),
            TiSing == 1 ? QString() : pattern));
        Edit2->setText(AdoSpFlast.CommandText());
        module.Connected();
        AdoSpFlast.Open();
        AdvSonglist->clear();
        AdvSonglist->BeginUpdate();
        for (AdoSpFlast.First(); !AdoSpFlast.Eof(); AdoSpFlast.Next()) {
            const int song = AdoSpFlast.FieldByName(QStringLiteral("idlagu")).AsInteger();
            AdvSonglist->AddRow(
                QStringLiteral("<html>") +
                    TruncText(AdoSpFlast.FieldByName(QStringLiteral("judul")).AsString(), 30) +
                    QStringLiteral("<IND x=\"350\">") +
                    TruncText(AdoSpFlast.FieldByName(QStringLiteral("artis")).AsString(), 30) +
                    QStringLiteral("</html>"),
                song, QString::number(song));
        }
    } catch (const std::exception&) {
        // Silent; the rows added so far stay.
    }
    AdvSonglist->EndUpdate();
    AdoSpFlast.Close();
    module.AdoConn.Close();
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
