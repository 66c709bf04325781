#pragma once
// Reading a file that another program may be writing at the same time (internal to the store).
//
// A state of the file is trusted only when it is known to be one state: the file named is the one
// that had held still before the read began, and it was not changed while it was read (its identity
// with the change time, which no program can put back, is the same before and after). After a
// change the file must also have held still for a while (kQuietAfterChange), longer than the pauses
// of a writer between its pieces, so that a half-written file is not taken for a finished one.
// What a state that held still fails to read as is what the file is (damaged, not an Access file);
// a failure while it changed is read again, until the file holds still or kWaitForStill has passed.

#include "DictionaryFile.h"
#include "StoreError.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace lookup::detail {

// A writer that copies a large file is held back by the system now and then (tens of milliseconds
// when the disk lags); a keystroke after a change waits at most this long once.
inline constexpr std::chrono::milliseconds kQuietAfterChange{100};
inline constexpr std::chrono::milliseconds kWaitForStill{3000};
// How long an empty file is waited for: `cp` cuts the file before it writes it, and the cut alone can
// take a few hundred milliseconds.
inline constexpr std::chrono::milliseconds kWaitForEmpty{1000};

// The StoreError (kind FileChanging) of a file that did not hold still for kWaitForStill.
StoreError keepsChanging(const QString& file);

// The waits and checks of one read of `path` (see readStill).
class StillWait {
public:
    // `trusted`: the identity of a state read before that held still (the file unchanged since needs
    // no wait); set to the state that held still when a read of one ends (heldStill, failed).
    // `wait`: how long it waits in all (kWaitForStill; tests give less).
    StillWait(const QString& path, std::chrono::milliseconds quiet, FileIdentity& trusted,
              std::chrono::milliseconds wait = kWaitForStill);

    // Waits until the path names nothing, the trusted state, or a file whose change time is `quiet`
    // old (no wait when `quiet` is zero) and notes its identity; an empty file is waited for
    // (kWaitForEmpty at most). Throws keepsChanging once `wait` has passed since the first call.
    void untilStill();
    // Whether `file`, opened and read since untilStill, is the file that held still then and was
    // not changed while it was read.
    bool heldStill(const DictionaryFile& file);
    // Rethrows `error`, met reading since untilStill, when the path still names that state (the
    // state that held still reads so); returns when the file changed (the caller reads again).
    void failed(const StoreError& error);

private:
    QString path_;
    QByteArray native_;
    std::chrono::milliseconds quiet_, wait_;
    FileIdentity& trusted_;
    std::optional<FileIdentity> before_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Opens `path` and runs `read(DictionaryFile&)` on it, again on the file the path then names until
// one run read a state that held still (see StillWait: `quiet` and `trusted`); returns the file and
// what `read` returned.
// Throws what that state reads as, or keepsChanging after `waitAtMost`.
template <class Read>
auto readStill(const QString& path, std::chrono::milliseconds quiet, FileIdentity& trusted, Read&& read,
               std::chrono::milliseconds waitAtMost = kWaitForStill) {
    StillWait wait(path, quiet, trusted, waitAtMost);
    for (;;) {
        wait.untilStill();
        try {
            auto file = std::make_unique<DictionaryFile>(path);
            auto result = read(*file);
            if (wait.heldStill(*file))
                return std::make_pair(std::move(file), std::move(result));
        } catch (const StoreError& e) {
            wait.failed(e);
        }
    }
}

} // namespace lookup::detail
