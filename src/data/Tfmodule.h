#pragma once

#include "platform/DbConnection.h"

#include <QString>

// The data module: created before any window and destroyed after all of them. It holds the
// program folder, the settings read once from setting.ini and dsp.ini, and the two database
// connections with the rules by which they are opened.
class Tfmodule {
public:
    // The program folder is the executable's folder unless one is given (tests give their own);
    // see DefaultProgramFolder.
    explicit Tfmodule(const QString& programFolder = QString());

    // Program folder, always ending in "/".
    QString FullPath;

    // setting.ini [PlayerKaraoke]
    QString ServerLaguHost;
    QString DatabaseLagu;
    int iVolMas = 0;
    int iVolAwal = 0;
    int monitor = 0;
    int intervalpromo = 0;
    int TyeDSP = 0;
    // setting.ini [Transaksi]
    QString ServerTransaksi;
    // setting.ini [CommandServer]: controller connections served at once (at least 1), of them at
    // most MaxConnectionsPerPeer from one address (at least 1, and below MaxConnections when that
    // is above 1, so that one address can never fill the bound), and who may connect: addresses
    // and networks, comma-separated; empty lets anyone in.
    int MaxConnections = 0;
    int MaxConnectionsPerPeer = 0;
    QString AllowFrom;
    // dsp.ini
    QString ComPortnya;
    int micDefault = 0;

    // Secrets of the installation, read from setting.ini [Security]; the defaults are the venue
    // installation's standard values. They are never logged or shown.
    QString UserDBLagu;
    QString PassDBLagu;
    QString CommandKey;

    // Folders and commands of the room PC, movable by setting.ini [Linux] for installers and
    // tests.
    QString PromoFolder;
    QString DriveRoot;      // drive letter L is the folder DriveRoot/L
    QString MountCommand;   // mounts a CIFS share
    QString UnmountCommand; // unmounts file systems
    QString TimeCommand;    // "net", which sets the clock from an SMB server
    QString AudioOutput;    // the media player's audio output list; empty: mpv's own order
    QString KeyEngine = QStringLiteral("finer"); // the key filter's engine: "finer" or "faster"
    // How the video is drawn: "native" (mpv's own window where the display allows it) or
    // "software" (into memory that the window paints); any other text draws it the native way
    // and is a problem for the preflight check. Kept as written, blanks trimmed, in lower case.
    QString VideoPath = QStringLiteral("native");
    // mpv's outputs on the native path: "auto", "gpu" or "x11" (VideoOutputChoice.h); any other
    // text counts as "auto" and is a problem for the preflight check. Kept as VideoPath is.
    QString VideoOutput = QStringLiteral("auto");
    // "on": the TV shows what a controller changed and the queue's next song; "off": neither.
    QString TvNotes = QStringLiteral("on");
    // The address the room's QR symbol carries after each pairing refresh, with "{channel}"
    // and "{code}" standing for the room's channel and pairing code; empty keeps the symbol
    // of the diagnostic strip's text field.
    QString PairingUrl;

    DbConnection AdoConn;   // song catalogue
    DbConnection AdoAuthen; // room authentication

    // Make sure a connection is open. Never raise: a failure leaves the connection closed and
    // the next call on it reports the failure.
    void Connected();
    void ConnectedAuthen();

    // The audio processor. Mic and Effect send one 8-byte frame over the serial line at
    // ComPortnya and never raise: a port that fails leaves the level or preset unapplied.
    // SendHardware sends one text to the hardware service on this PC over a connection of its
    // own, and raises when the service cannot be reached or the sending fails.
    void Mic(int level) const;
    void Effect(int preset) const;
    void SendHardware(const QString& text) const;

    // One message to the audio processor on the link that TyeDSP names (1 serial line, 2 the
    // hardware service, anything else none). The microphone level goes to the serial line as a
    // number and to the service as "mc#" + levelText; the preset goes as `serialFrames`
    // identical frames, or as "fx#0" + the preset. Raise only when the service fails.
    void SendMicrophoneLevel(int level, const QString& levelText) const;
    void SendEffectPreset(int preset, int serialFrames) const;

    QString CatalogueConnectionString() const;
    QString AuthenConnectionString() const;

private:
    void DataModuleCreate(const QString& programFolder);
    void ReadSettingIni();
    void ReadDspIni();
};

// The controllers' key text that the rooms take unless setting.ini [Security] CommandKey names
// another: the venue installation's standard value.
QString InstallationCommandKey();

// The program folder of a player started without one: the executable's folder, as for a copy of
// the program beside its settings; when that folder holds no setting.ini and the working
// folder does, the working folder, so that an installed /usr/bin/roomplayer started in a room's
// program folder (by its session unit, or by hand) runs that room.
QString DefaultProgramFolder(const QString& executableFolder, const QString& workingFolder);
