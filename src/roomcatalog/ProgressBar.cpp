#include "roomcatalog/ProgressBar.h"

#include <QByteArray>
#include <unistd.h>

ProgressBar::ProgressBar(FILE* stream, int total)
    : stream_(stream)
    , total_(total)
    , shown_(isatty(fileno(stream)) == 1)
{
    since_.start();
}

ProgressBar::~ProgressBar()
{
    Clear();
}

QByteArray ProgressText(int done, int total, double seconds, int width)
{
    const int filled = total > 0 ? int(qint64(width) * done / total) : width;
    QByteArray text = "[" + QByteArray(filled, '#') + QByteArray(width - filled, '.') + "] ";
    text += QByteArray::number(done) + "/" + QByteArray::number(total) + " files";
    if (seconds > 0 && done > 0) {
        const double rate = done / seconds;
        text += "  " + QByteArray::number(rate, 'f', 1) + " files/s";
        const qint64 left = qint64((total - done) / rate + 0.5);
        text += "  " + QByteArray::number(left / 60) + ":" +
                QByteArray::number(left % 60).rightJustified(2, '0') + " left";
    }
    return text;
}

void ProgressBar::Update(int done)
{
    if (!shown_)
        return;
    const qint64 now = since_.elapsed();
    if (now - lastDrawMs_ < 200 && done < total_)
        return;
    lastDrawMs_ = now;
    const QByteArray text = ProgressText(done, total_, now / 1000.0);
    std::fprintf(stream_, "\r%s\033[K", text.constData());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::Clear()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    drawn_ = false;
}
