#pragma once

#include <QListWidget>

// A touch list whose rows show a small mark-up text (their notes): "<html>" ... "</html>" around
// plain text, where <IND x="N"> moves the rest of the row to N pixels from its left. Each row
// keeps an integer Tag and a Hint text beside its notes.
class SmoothListBox : public QListWidget {
public:
    explicit SmoothListBox(QWidget* parent = nullptr);

    void BeginUpdate();
    void EndUpdate();
    void AddRow(const QString& notes, int tag, const QString& hint, bool enabled = true);

    int Tag(int row) const;
    QString Hint(int row) const;
    QString Notes(int row) const;
};

// The pieces of a row's notes: each is a text and the x where it starts.
struct NotesPiece {
    int x;
    QString text;
};
QList<NotesPiece> ParseRowNotes(const QString& notes);
