#pragma once
// A dictionary file that another process keeps changing while a test looks words up in it.
//
// The dictionary comes in a few states that hold the same headwords in other rows (so that a row's
// place in one state holds another headword in the next) with entries that name their headword and
// their state: an entry read from a mixture of two states, or of another row, is told at once. The
// writer is a child process that changes the file from one state to the next a given number of
// times, the way a script that updates a dictionary does: in place without truncating
// (`dd conv=notrunc`, `rsync --inplace`), by writing a new file and renaming it over the old one,
// or by truncating and writing it again (`cp`), each with or without putting the old modification
// time back.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace filerace {

enum class Change { InPlace, Rename, Truncate };

// The headwords of the race's dictionary: volumes "a" and "b" (all begin with «а» or «б»). Each
// state leaves out another eighth of them, so that rows move in the order from state to state.
const QStringList& headwords();
bool inState(const QString& headword, int state);

// The entry of `headword` in state `state`.
QString entryOf(const QString& headword, int state);

// The state `entry` is the entry of `headword` in; -1 when it is no such entry (another headword's,
// a mixture of states, cut short, empty).
int stateOf(const QString& headword, const QString& entry);

// The number of states, and the state the file is in after `changes` changes from state 0.
inline constexpr int kStates = 4;
inline int stateAfter(int changes) {
    return changes % kStates;
}

// Writes state `state` of the dictionary to `path` (Jet 4).
void writeState(const QString& path, int state);

// The writer process: changes `path` from state 0 on, `changes` times, with pauses of up to 200 ms
// between changes (about half of them longer than the store waits for a file to hold still), each
// change written in pieces of 64 KB with pauses of 0.1 ms between them. The file must hold state 0.
class Writer {
public:
    Writer(const QString& path, Change how, bool keepModificationTime, int changes);
    ~Writer(); // a writer still running is killed
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Whether the child still runs; once it has ended, whether it made every change.
    bool running();
    bool succeeded() const { return ended_ && exitCode_ == 0; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// What a driver saw while the writer ran.
struct Tally {
    int steps = 0;         // look-up steps (keystrokes, row moves)
    int entries = 0;       // entries checked against their headword
    int wrongEntries = 0;  // an entry shown that is not its headword's (another row's, a mixture)
    int disagreements = 0; // the list highlighted another row than the memo or the data set showed
    int errors = 0;        // error reports
    int keepsChanging = 0; // of them, reports that the file kept changing (never held still)
    QStringList samples;   // the first few faults of each kind, described
    void fault(int& counter, const QString& what);
    QString summary() const;
};

} // namespace filerace
