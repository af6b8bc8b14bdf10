#pragma once

#include "support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>

// A program folder of the test's own: setting.ini points every host at loopback.
class TestProgramFolder {
public:
    TestProgramFolder();

    QString Path() const; // with a final "/"
    void WriteFile(const QString& relative, const QByteArray& content) const;
    // setting.ini with ServerLaguHost and ServerTransaksi on loopback, more [PlayerKaraoke] lines
    // and further whole "[Section]" blocks.
    void WriteSettings(const QString& playerLines = QString(),
                       const QString& otherSections = QString()) const;
    // The pictures the window loads from tools/gambar and a promo folder with two pictures.
    void WritePictures() const;
    QString PromoFolder() const { return Path() + QStringLiteral("promo"); }

private:
    QTemporaryDir dir_;
};
