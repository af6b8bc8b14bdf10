#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdio>

// Rows of results printed as a table for the terminal (columns padded to their widest cell, the
// last one left as it is) or as CSV for a spreadsheet (RFC 4180: a cell with a comma, a quote
// or a line break is quoted, its quotes doubled).
class ReportTable {
public:
    explicit ReportTable(QStringList header);

    void Add(QStringList row);
    int Rows() const { return int(rows_.size()); }
    void Print(FILE* stream, bool csv) const;

private:
    QStringList header_;
    QVector<QStringList> rows_;
};

QString CsvCell(const QString& cell);
