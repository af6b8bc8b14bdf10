// roomcatalog: the technician's catalogue tool. Checks every song's file on a room's shares,
// measures each song's loudness into its vol, and imports new files; see --help and
// roomcatalog(1).
#include "roomcatalog/CatalogueRun.h"
#include "shared/Failure.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CatalogueRun run;
    try {
        run.options = ParseCatalogueOptions(QCoreApplication::arguments().mid(1));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomcatalog: %s\n%s", failure.what(), kCatalogueUsage);
        return 2;
    }
    if (run.options.help) {
        std::fputs(kCatalogueUsage, stdout);
        std::fputs(kCatalogueHelp, stdout);
        return 0;
    }
    StopOnSignals();
    try {
        PrepareRun(run);
        if (run.options.command == QLatin1String("check"))
            return RunCheck(run);
        if (run.options.command == QLatin1String("loudness"))
            return RunLoudness(run);
        return RunImport(run);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "roomcatalog: %s\n", failure.what());
        return 2;
    }
}
