#include "StillFile.h"

#include "Messages.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <thread>

namespace lookup::detail {
namespace {

// The clock file times are stamped from (the coarse one: a change stamps a time no earlier than
// it showed before the change).
std::int64_t fileClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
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
    const auto now = std::chrono::steady_clock::now();
    if (!deadline_)
        deadline_ = now + wait_;
    else if (now > *deadline_)
        throw keepsChanging(path_);
    for (;;) {
        before_ = identityOfPath(native_);
        if (!before_ || quiet_.count() == 0 || *before_ == trusted_)
            return;
        // Strictly older: a change in the clock's current tick may be followed by another one
        // stamped with the same time.
        const std::int64_t age = fileClockNs() - before_->changedNs;
        const std::int64_t wanted = std::chrono::nanoseconds(quiet_).count();
        if (age > wanted)
            return;
        if (std::chrono::steady_clock::now() > *deadline_)
            throw keepsChanging(path_);
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<std::int64_t>(wanted - age, 1'000'000)));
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
