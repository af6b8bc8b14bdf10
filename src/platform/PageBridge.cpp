/*
 * Answers for a browser page without running any script: Navigate scans a file for declared
 * function names, and ExecScript matches one statement against a fixed form and turns it into a
 * pitch or speed change on the media player. The function bodies in the page have no effect. The
 * list functions_ links the two steps: a call to a name that the last Navigate did not find fails.
 */
#include "platform/PageBridge.h"

#include "platform/MediaPlayer.h"
#include "shared/Failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace {

constexpr qint64 MaxPageBytes = 1 << 20; // the page is a few lines; a huge file is not it

QStringList DeclaredFunctions(const QString& page)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(\bfunction\s+([A-Za-z_$][\w$]*)\s*\()"));
    QStringList names;
    for (auto it = declaration.globalMatch(page); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

PageBridge::PageBridge(MediaPlayer* player, QObject* parent)
    : QObject(parent)
    , player_(player)
{
}

void PageBridge::Navigate(const QString& url)
{
    hasDocument_ = true;
    location_ = url;
    // Cleared before the early returns, so that a blank or unreadable page keeps no functions of
    // the page before it.
    functions_.clear();
    if (url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return;
    const QUrl asUrl(url);
    QFile page(asUrl.isLocalFile() ? asUrl.toLocalFile() : url);
    if (!page.open(QIODevice::ReadOnly))
        return;
    functions_ = DeclaredFunctions(QString::fromUtf8(page.read(MaxPageBytes)));
}

void PageBridge::ExecScript(const QString& statement)
{
    if (!hasDocument_)
        return;
    emit StatementSent(statement);

    // Accepts a name and one plain decimal number, as in IncPitch(-50); or SetTempo(.5). An
    // exponent, a second argument or an expression does not match and is reported as a syntax
    // error.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*([A-Za-z_$][\w$]*)\s*\(\s*([-+]?(?:\d+\.?\d*|\.\d+))\s*\)\s*;?\s*$)"));
    const auto match = form.match(statement);
    if (!match.hasMatch())
        throw Failure(QStringLiteral("Syntax error in \"%1\"").arg(statement));
    const QString name = match.captured(1);
    const double argument = match.captured(2).toDouble();
    if (!functions_.contains(name))
        throw Failure(QStringLiteral("'%1' is undefined").arg(name));
    if (!player_)
        throw Failure(QStringLiteral("no media player for '%1'").arg(name));

    // The Inc forms start from the player's present value: at 100 cents, IncPitch(-50) sets 50.
    if (name == QLatin1String("IncPitch"))
        player_->setPitchCents(player_->pitchCents() + argument);
    else if (name == QLatin1String("SetPitch"))
        player_->setPitchCents(argument);
    else if (name == QLatin1String("IncTempo"))
        player_->setSpeed(player_->speed() + argument);
    else if (name == QLatin1String("SetTempo"))
        player_->setSpeed(argument);
    else
        throw Failure(QStringLiteral("'%1' is not a pitch or tempo function").arg(name));
}
