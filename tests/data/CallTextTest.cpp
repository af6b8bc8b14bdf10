// Every stored-procedure call text, exactly as the venue's database receives it.
#include "data/CallText.h"

#include <gtest/gtest.h>

// Compares the text that each listed CallText function builds with a literal, character for
// character. The closing semicolon is part of the comparison and differs by call: Mapping(7) ends
// with one, CekRoom_id(7) does not.
TEST(CallText, EveryCallHasItsExactText)
{
    // A quote inside a text argument must come out doubled, so A'B is expected as 'A''B'; left
    // single, it would end the SQL literal early.
    const QString room = QStringLiteral("A'B");
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {CallText::Validasi_room(QStringLiteral("PC'1")), "Validasi_room('PC''1');"},
        {CallText::validasi(7), "validasi(7);"},
        {CallText::validasi(0), "validasi(0);"},
        {CallText::Mapping(7), "Mapping(7);"},
        {CallText::CekRoom_id(7), "CekRoom_id(7)"},
        {CallText::DeleteLaguALLPlaylist(room), "DeleteLaguALLPlaylist('A''B')"},
        {CallText::SelectLaguFomPlaylist(15, room), "SelectLaguFomPlaylist(15,'A''B')"},
        {CallText::SelectLagu(123), "SelectLagu(123);"},
        {CallText::ListPlayList(room), "ListPlayList('A''B');"},
        {CallText::Selectnextsong(room), "Selectnextsong('A''B');"},
        {CallText::CariJudulArtis(1, 2, 3, 4, QStringLiteral("%A%"), QStringLiteral("")),
         "CariJudulArtis(1,2,3,4,'%A%','',0,20);"},
        {CallText::RunningText(QString()), "RunningText('');"},
        {CallText::setRamdom(7, QStringLiteral("012345")), "setRamdom(7,'012345');"},
        {CallText::Koneksi(7), "Koneksi(7);"},
        {CallText::SavePopularSong(-12), "SavePopularSong(-12);"},
    };
    // A null QString, as given to RunningText, must still produce an empty quoted argument.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}
