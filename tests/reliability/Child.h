#pragma once
// Runs a piece of work in a child process with a time limit, so that a crash or a hang in the work
// fails one test case instead of taking the whole test run down or stalling it.

#include <QString>

#include <array>
#include <functional>

namespace child {

// What the child reported: up to four numbers it chose to send back.
using Report = std::array<long long, 4>;

struct Result {
    enum class End { Finished, Crashed, TimedOut, Failed } end = End::Failed;
    int signal = 0;   // the signal that ended the child (Crashed, TimedOut)
    int exitCode = 0; // its exit code (Failed: not 0)
    Report report{};  // what `work` returned (Finished)
    QString describe() const;
};

// Forks, runs `work` in the child with an alarm at `seconds`, and waits. The child never returns
// into the caller: it leaves with _exit. An exception escaping `work` ends it with exit code 3.
Result run(const std::function<Report()>& work, unsigned seconds);

} // namespace child
