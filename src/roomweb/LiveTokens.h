#pragma once

#include <QSet>
#include <QString>
#include <shared_mutex>

// The tokens of the guests' passes that are live, readable from any thread: the HTTP servers'
// threads answer a live guest's search with it and ask the main thread nothing. The main thread,
// which owns the passes, adds and removes them.
class LiveTokens {
public:
    void Add(const QString& token);
    void Remove(const QString& token);
    bool Contains(const QString& token) const;

private:
    mutable std::shared_mutex lock_;
    QSet<QString> tokens_;
};
