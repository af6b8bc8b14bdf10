#pragma once

#include "data/Tfmodule.h"
#include "roomcatalog/CatalogueOptions.h"
#include "roomcatalog/CatalogueSongs.h"
#include "roomcatalog/ShareFiles.h"

#include <atomic>
#include <memory>

// What every command works with: the settings and connections, the room's shares, and the stop
// that Ctrl-C or SIGTERM gives.
struct CatalogueRun {
    CatalogueOptions options;
    std::unique_ptr<Tfmodule> module;
    std::unique_ptr<ShareFiles> shares;
    double targetLufs = -16;
    int jobs = 1;
};

// Reads the settings, reaches the catalogue and finds the room's drives; raises a Failure.
void PrepareRun(CatalogueRun& run);

// Set by SIGINT and SIGTERM: no further file starts, and the work under way ends soon.
std::atomic<bool>& StopAsked();
void StopOnSignals();

// The commands; each returns the exit status.
int RunCheck(CatalogueRun& run);
int RunLoudness(CatalogueRun& run);
int RunImport(CatalogueRun& run);

constexpr int kExitProblems = 1;
constexpr int kExitStopped = 130;
