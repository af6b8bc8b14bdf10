/*
 * Keeps each row's notes and tag as item data and its hint as the item's tool tip, so the list
 * items are the only store. The notes stay as raw mark-up: the delegate has ParseRowNotes split
 * them at every paint and draws each piece at its own x. Callers read the values back by row
 * number.
 */
#include "platform/SmoothListBox.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace {

constexpr int kTagRole = Qt::UserRole;
constexpr int kNotesRole = Qt::UserRole + 1;

class NotesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the text alone, without the style's usual item background or highlight, so bold type
    // is what marks the selected row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        painter->save();
        QFont font = option.font;
        font.setBold(option.state & QStyle::State_Selected);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        for (const NotesPiece& piece : ParseRowNotes(index.data(kNotesRole).toString())) {
            // Each piece may run to the row's right edge; nothing cuts it off where the next one
            // starts.
            const QRect area = option.rect.adjusted(4 + piece.x, 0, 0, 0);
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, piece.text);
        }
        painter->restore();
    }
};

} // namespace

QList<NotesPiece> ParseRowNotes(const QString& notes)
{
    static const QRegularExpression indent(QStringLiteral("<IND\\s+x=\"(\\d+)\"\\s*/?>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression frame(QStringLiteral("</?html>"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString text = notes;
    text.remove(frame);
    QList<NotesPiece> pieces;
    int x = 0;
    qsizetype at = 0;
    // Each mark closes the piece before it and sets the x of the one after: A<IND x="50">B gives A
    // at 0 and B at 50. A mark at the very start leaves an empty first piece, which draws nothing.
    for (auto it = indent.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        pieces.append({x, text.mid(at, match.capturedStart() - at)});
        x = match.captured(1).toInt();
        at = match.capturedEnd();
    }
    pieces.append({x, text.mid(at)});
    return pieces;
}

SmoothListBox::SmoothListBox(QWidget* parent)
    : QListWidget(parent)
{
    setItemDelegate(new NotesDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
}

void SmoothListBox::BeginUpdate()
{
    // Not counted: one EndUpdate turns painting on again, however many BeginUpdate calls came
    // before.
    setUpdatesEnabled(false);
}

void SmoothListBox::EndUpdate()
{
    setUpdatesEnabled(true);
}

void SmoothListBox::AddRow(const QString& notes, int tag, const QString& hint, bool enabled)
{
    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* item = new QListWidgetItem(this);
    item->setData(kNotesRole, notes);
    item->setData(kTagRole, tag);
    item->setToolTip(hint);
    if (!enabled)
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

int SmoothListBox::Tag(int row) const
{
    const QListWidgetItem* it = item(row);
    // A row out of range gives 0, the same as a row whose tag is 0.
    return it ? it->data(kTagRole).toInt() : 0;
}

QString SmoothListBox::Hint(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->toolTip() : QString();
}

QString SmoothListBox::Notes(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(kNotesRole).toString() : QString();
}
