// Controller pairing: a fresh pairing code for the room, the port and channel the database gives
// back, the command server on that port, and the QR panel of the touch area, which carries the
// room's own pairing address when the settings give one.
#include "data/CallText.h"
#include "data/Tfmodule.h"
#include "platform/MessageBoxes.h"
#include "platform/QrSymbol.h"
#include "player/Tfplayer.h"
#include "remote/PairingUrl.h"
#include "remote/RandomDigits.h"
#include "shared/Failure.h"
#include "shared/Quote.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

void Tfplayer::GantiChanel()
{
    SpCallAuthen.Close();
    const QString code = RandomDigits(6);
    SpCallAuthen.SetCommandText(CallText::setRamdom(Sys_idroom->value(), code));
    SpCallAuthen.ExecProc();
    SpCallAuthen.Close();
    SpCallAuthen.SetCommandText(CallText::Koneksi(Sys_idroom->value()));
    SpCallAuthen.Open();
    Sys_Port->setValue(SpCallAuthen.FieldByName(QStringLiteral("port")).AsInteger());
    const QString channel = SpCallAuthen.FieldByName(QStringLiteral("channel")).AsString();
    lblkey->setText(channel);
    AEViewChannel->setText(channel);
    KonekPortOrPipe();
    SpCallAuthen.Close();
    ShowPairingUrl(channel, code);
}

void Tfplayer::ShowPairingUrl(const QString& channel, const QString& code)
{
    if (module.PairingUrl.isEmpty())
        return;
    Edit1->setText(PairingUrlText(module.PairingUrl, channel, code));
    // No symbol rather than the previous code's, should the address not fit in one.
    QRCodeBitmap = QImage();
    PaintBox1->update();
    LoggedStep(QStringLiteral("Pairing QR "), [&] { Update(); });
}

void Tfplayer::KonekPortOrPipe()
{
    const CommandServerAccess access{module.MaxConnections, module.MaxConnectionsPerPeer,
                                     module.AllowFrom};
    LoggedStep(QStringLiteral("Pipe KOnektor "),
               [&] { remote.Listen(Sys_Port->value(), module.CommandKey, access); });
}

void Tfplayer::timerChannelTimer()
{
    LoggedStep(QStringLiteral("timerchanelTimer "), [&] { GantiChanel(); });
}

void Tfplayer::Update()
{
    QRCodeBitmap = QrSymbol(Edit1->text());
    PaintBox1->update();
}

void Tfplayer::btQrClick()
{
    Edit1->setText(QStringLiteral("#QWPLMZX789#1#"));
    Update();
}
