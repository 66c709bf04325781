#include "StillFile.h"

#include "Messages.h"

#include <QFile>

#include <time.h>

#include <thread>

namespace lookup::detail {
namespace {

// The clock file times are stamped from (the coarse one: a change stamps a time no earlier than
// it showed before the change).
std::int64_t fileClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanosecondsOf(now);
}

} // namespace

StoreError keepsChanging(const QString& file) {
    return StoreError(StoreErrorKind::FileChanging,
                      QStringLiteral("Файл базы данных %1 всё время меняется: его пишет другая программа. "
                                     "Повторите поиск, когда она закончит.")
                          .arg(quoted(file)));
}

StillWait::StillWait(const QString& path, std::chrono::milliseconds quiet, FileIdentity& trusted,
                     std::chrono::milliseconds wait)
    : path_(path), native_(QFile::encodeName(path)), quiet_(quiet), wait_(wait), trusted_(trusted) {}

void StillWait::untilStill() {
    if (!deadline_)
        deadline_ = std::chrono::steady_clock::now() + wait_;
    else if (std::chrono::steady_clock::now() > *deadline_)
        throw keepsChanging(path_);
    for (;;) {
        before_ = identityOfPath(native_);
        if (!before_ || quiet_.count() == 0 || *before_ == trusted_)
            return;
        // Strictly older: a change in the clock's current tick may be followed by another one
        // stamped with the same time.
        const std::int64_t age = fileClockNs() - before_->changedNs;
        const std::int64_t wanted = std::chrono::nanoseconds(quiet_).count();
        // An empty file is one being copied over (cut, then written; the cut can hold the writer
        // back for long while the system writes out what it had): waited for, and taken for what it
        // is once it stayed empty for kWaitForEmpty.
        const bool empty = before_->size == 0;
        if (age > wanted && !empty)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (empty && now > *deadline_ - wait_ + std::min(wait_, kWaitForEmpty))
            return;
        if (now > *deadline_)
            throw keepsChanging(path_);
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(empty ? 5'000'000 : std::max<std::int64_t>(wanted - age, 1'000'000)));
    }
}

bool StillWait::heldStill(const DictionaryFile& file) {
    if (!before_ || !(file.identity() == *before_) || !file.intact())
        return false;
    trusted_ = *before_;
    return true;
}

void StillWait::failed(const StoreError& error) {
    if (identityOfPath(native_) != before_)
        return;
    if (before_)
        trusted_ = *before_;
    throw error;
}

} // namespace lookup::detail
