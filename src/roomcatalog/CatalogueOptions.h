#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of roomcatalog.
struct CatalogueOptions {
    QString command;  // "check", "loudness" or "import"
    QString settings; // a setting.ini, or the folder that holds it; empty: the program folder's
    int room = 0;     // whose shares; 0: the room of this PC
    QString filter;   // songs whose title, artist or path holds it
    bool csv = false;
    bool dryRun = false;
    bool again = false;
    int jobs = 0;                 // 0: one per core
    std::optional<double> target; // LUFS; none: the settings' TargetLoudness
    QString folder;               // import: the share folder
    QString pattern = QStringLiteral("{artist} - {title}");
    QString streams = QStringLiteral("2:1,0 1:0,0");
    bool help = false;
};

// Raises a Failure with the reason for a command line that is not one of roomcatalog's.
CatalogueOptions ParseCatalogueOptions(const QStringList& arguments);

extern const char* const kCatalogueUsage;
extern const char* const kCatalogueHelp;
