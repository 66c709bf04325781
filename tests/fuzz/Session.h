#pragma once
// A whole reading session over one dictionary file, as the program and a hostile file meet: the
// catalog, every one of the 33 volumes opened in turn through one data set, every headword and
// entry read, a few prefixes located. Shared by the fuzz target, its regression fixtures and the
// damaged-file tests.

#include <QString>

#include <optional>

namespace session {

struct Outcome {
    int volumesOpened = 0;             // volumes that opened
    int rows = 0;                      // rows read, over all volumes
    int errors = 0;                    // store errors met: one per volume at most, one per typed text
    int missingVolumes = 0;            // of those, volumes the file does not have and locates on
                                       // the data set such a volume left closed
    std::optional<QString> firstError; // the message of the first other error (the damage)
};

// Runs the session on the file at `path`. Every failure the store reports (lookup::StoreError) is
// counted and the session goes on with the next volume; anything else (another exception, a crash)
// escapes, which is the fault the callers look for.
Outcome readWholeFile(const QString& path);

} // namespace session
