#include "roomcatalog/ReportTable.h"

#include <algorithm>

ReportTable::ReportTable(QStringList header)
    : header_(std::move(header))
{
}

void ReportTable::Add(QStringList row)
{
    while (row.size() < header_.size())
        row.append(QString());
    rows_.append(std::move(row));
}

QString CsvCell(const QString& cell)
{
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void ReportTable::Print(FILE* stream, bool csv) const
{
    if (csv) {
        const auto line = [stream](const QStringList& cells) {
            QStringList quoted;
            for (const QString& cell : cells)
                quoted.append(CsvCell(cell));
            std::fprintf(stream, "%s\r\n", quoted.join(QLatin1Char(',')).toUtf8().constData());
        };
        line(header_);
        for (const QStringList& row : rows_)
            line(row);
        return;
    }
    QVector<int> widths(header_.size());
    for (int c = 0; c < header_.size(); ++c) {
        widths[c] = int(header_[c].size());
        for (const QStringList& row : rows_)
            widths[c] = std::max(widths[c], int(row[c].size()));
    }
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (int c = 0; c < cells.size(); ++c)
            text += c + 1 < cells.size() ? cells[c].leftJustified(widths[c] + 2) : cells[c];
        std::fprintf(stream, "%s\n", text.trimmed().toUtf8().constData());
    };
    line(header_);
    for (const QStringList& row : rows_)
        line(row);
}
