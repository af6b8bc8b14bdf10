#include "platform/LogListBox.h"

LogListBox::LogListBox(QWidget* parent, int maxLines)
    : QListWidget(parent)
    , maxLines_(maxLines)
{
    setUniformItemSizes(true);
}

void LogListBox::AppendLine(const QString& line)
{
    addItem(line);
    // takeItem hands the row over to the caller, so it must be deleted here.
    while (count() > maxLines_)
        delete takeItem(0);
}

void LogListBox::PrependLine(const QString& line)
{
    insertItem(0, line);
    while (count() > maxLines_)
        delete takeItem(count() - 1);
}

void LogListBox::ReplaceLines(const QStringList& lines)
{
    clear();
    addItems(lines.mid(0, maxLines_));
}
