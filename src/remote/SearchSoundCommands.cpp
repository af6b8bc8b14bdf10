// The controllers' search, sound and page commands: search text, group, field and mode, the
// playlist view, the vocal switch, pitch and tempo, volume, microphone level and effects, and the
// codes that are only acknowledged. They run inside the request frame like every command.
#include "data/Tfmodule.h"
#include "platform/Pictures.h"
#include "platform/UnhandledFailure.h"
#include "platform/WindowThread.h"
#include "player/Tfplayer.h"
#include "remote/CommandArguments.h"
#include "shared/Failure.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QThread>

bool Tfplayer::RunSearchSoundCommand(int code, CommandRequest& r)
{
    const auto acknowledge = [&r](const char* logText) {
        r.answer = QStringLiteral("99#");
        if (logText)
            r.logText = QLatin1String(logText);
    };
    switch (code) {
    case 0:
        r.answer = QStringLiteral("99#");
        RunOnWindowThread(this, [&] { edtcari->setText(r.argument); });
        return true;
    case 7:
    case 8:
        RunOnWindowThread(this, [&] {
            bvocal = code == 7;
            gantiVocal();
        });
        acknowledge(code == 7 ? "Vocal On From Controller" : "Vocal Off From Controller");
        return true;
    case 9:
        acknowledge("Score True From Controller");
        return true;
    case 10:
        acknowledge("Score False From Controller");
        return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
        static const char* const logTexts[] = {
            "Chrono Min Pitch From Controller",    "Chrono Normal Pitch From Controller",
            "Chrono Plus Pitch From Controller",   "Chrono Min Tempo From Controller",
            "Chrono Normal Tempo From Controller", "Chrono Plua Tempo From Controller"};
        const int control = code - 10;
        // Pitch steps are queued; tempo steps run at once.
        if (code <= 13)
            PostRequestStep([this, control] { Chrono(control, 99); });
        else
            RunOnWindowThread(this, [&] { Chrono(control, 99); });
        // A queued pitch step gets 50 ms to run, so the answer carries the key it set.
        QThread::msleep(50);
        RunOnWindowThread(
            this, [&] { r.answer = QStringLiteral("3#") + QString::number(keyTempo->Pitch()); });
        r.logText = QLatin1String(logTexts[code - 11]);
        return true;
    }
    case 17:
        acknowledge("Kategory From Controller");
        return true;
    case 18:
        acknowledge("Genre From Controller");
        return true;
    case 19:
    case 21:
        RunOnWindowThread(this, [&] { PlaylistView(); });
        acknowledge("playlist view From Controller");
        return true;
    case 24:
    case 25:
        acknowledge(nullptr);
        return true;
    case 26:
        acknowledge("IPClinet view From Controller");
        return true;
    case 27: {
        const int volume = IntegerArgument(r.argument);
        RunOnWindowThread(this, [&] {
            barVol->setValue(volume); // the slider keeps itself within 0 to 100
            r.answer = QStringLiteral("9#") + QString::number(barVol->value());
        });
        return true;
    }
    case 28: {
        // The text and the mode are reset even when the group does not convert.
        RunOnWindowThread(this, [&] {
            edtcari->clear();
            cbMode->setCurrentIndex(0);
        });
        const int group = IntegerArgument(r.argument);
        RunOnWindowThread(this, [&] { pSiGol = group; });
        PostRequestStep([this] { CurrentSearch(); });
        r.answer = QStringLiteral("99#");
        return true;
    }
    case 29:
        RunOnWindowThread(this, [&] {
            const bool artist = r.argument == QLatin1String("0");
            LoadPicture(imgtitsing,
                        module.FullPath + (artist ? QStringLiteral("\\tools\\gambar\\switch1.jpg")
                                                  : QStringLiteral("\\tools\\gambar\\switch.jpg")));
            cbtitsing->setCurrentIndex(artist ? 0 : 1);
        });
        PostRequestStep([this] { CurrentSearch(); });
        r.answer = QStringLiteral("99#");
        return true;
    case 30: {
        static const QStringList presets{QStringLiteral("1"), QStringLiteral("2"),
                                         QStringLiteral("3"), QStringLiteral("4"),
                                         QStringLiteral("5")};
        // Answered before the sending: a failing hardware service does not take the answer.
        r.answer = QStringLiteral("99#");
        if (presets.contains(r.argument))
            module.SendEffectPreset(r.argument.toInt(), 2);
        return true;
    }
    case 31: {
        const int level = IntegerArgument(r.argument);
        RunOnWindowThread(this, [&] { volMic = level; });
        module.SendMicrophoneLevel(level, r.argument); // the service gets the text as received
        r.answer = QStringLiteral("10#") + QString::number(level);
        return true;
    }
    case 32: {
        if (r.argument != QLatin1String("1") && r.argument != QLatin1String("2"))
            return true;
        int level = 0;
        RunOnWindowThread(this, [&] {
            if (r.argument == QLatin1String("1"))
                volMic = volMic + 10 > 99 ? 100 : volMic + 10;
            else
                volMic = volMic - 10 < 0 ? 0 : volMic - 10;
            level = volMic;
        });
        module.SendMicrophoneLevel(level, QString::number(level));
        r.answer = QStringLiteral("10#") + QString::number(level);
        return true;
    }
    case 35:
        RunOnWindowThread(this, [&] { edtcari->clear(); });
        r.answer = QStringLiteral("99#");
        return true;
    case 39: {
        const QString argument = r.argument;
        PostRequestStep([this, argument] {
            try {
                Chrono(0, IntegerArgument(argument));
            } catch (const std::exception& failure) {
                // After the answer: only the general error handling is left.
                ReportUnhandledFailure(failure);
            }
        });
        // The posted key step gets 50 ms to run, so the answer carries the key it set.
        QThread::msleep(50);
        RunOnWindowThread(
            this, [&] { r.answer = QStringLiteral("3#") + QString::number(keyTempo->Pitch()); });
        r.logText = QStringLiteral("ubah chrono slider From Controller");
        return true;
    }
    case 40: {
        const QString argument = r.argument == QLatin1String("-1") || r.argument.isEmpty()
                                     ? QStringLiteral("0")
                                     : r.argument;
        const int mode = IntegerArgument(argument);
        RunOnWindowThread(this, [&] { cbMode->setCurrentIndex(mode); });
        PostRequestStep([this] { cbModeChange(); });
        r.answer = QStringLiteral("99#");
        return true;
    }
    default:
        return false;
    }
}
