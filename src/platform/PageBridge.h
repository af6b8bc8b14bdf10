#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class MediaPlayer;

// The pitch and tempo page of the player window. It holds the page "CaApi.htm" out of sight:
// nothing is drawn, so it is a plain object, not a widget.
//
// The page declares the script functions the player calls; the bridge reads the page and finds
// its declarations with a simple scan for "function NAME(" anywhere in the file. It runs exactly
// four statement forms, each a name and one numeric argument (a trailing ";" is allowed), on the
// media player:
//   IncPitch(c)  raise the key by c cents (negative lowers it)
//   SetPitch(c)  set the key to c cents from the song's own (SetPitch(0) restores it)
//   IncTempo(x)  add x to the speed factor
//   SetTempo(x)  set the speed factor (SetTempo(1.0) restores the song's speed; key kept)
// Key and speed stay as set across songs until a statement sets them again.
class PageBridge : public QObject {
    Q_OBJECT
public:
    explicit PageBridge(MediaPlayer* player, QObject* parent = nullptr);

    // "about:blank" loads an empty document without functions; anything else is the page file
    // (a path or a file: URL). A file that cannot be read loads an empty document too, as a
    // browser shows its error page.
    void Navigate(const QString& url);
    bool HasDocument() const { return hasDocument_; }
    QString LocationURL() const { return location_; }
    QStringList ScriptFunctions() const { return functions_; }

    // Script errors never raise dialogs here, whatever the flag says; it is stored and read back
    // so that the window can set it as it sets the page's other properties.
    void setSilent(bool silent) { silent_ = silent; }
    bool Silent() const { return silent_; }

    // Runs one statement in the document. Without a document it does nothing. Raises a Failure
    // when the statement does not parse or names a function the page does not declare.
    void ExecScript(const QString& statement);

signals:
    // A statement reached the document (before it runs, so also when it then fails).
    void StatementSent(const QString& statement);

private:
    MediaPlayer* player_;
    bool hasDocument_ = false;
    bool silent_ = false;
    QString location_;
    QStringList functions_;
};
