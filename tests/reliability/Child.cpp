/*
 * Forks a child to do the work and builds a Result from two sources: the numbers come through a
 * pipe, the manner of the ending from waitpid. Only exit code 0 together with a complete report
 * counts as finished.
 */
#include "Child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace child {

QString Result::describe() const {
    switch (end) {
    case End::Finished:
        return QStringLiteral("finished");
    case End::Crashed:
        return QStringLiteral("crashed with signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
    case End::TimedOut:
        return QStringLiteral("hung (killed by the time limit)");
    case End::Failed:
        break;
    }
    return QStringLiteral("failed with exit code %1").arg(exitCode);
}

Result run(const std::function<Report()>& work, unsigned seconds) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // Fork copies unflushed stdio buffers, so text pending here could otherwise be printed by both
    // processes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(seconds);
        int code = 0;
        try {
            const Report r = work();
            if (::write(fds[1], r.data(), sizeof r) != ssize_t(sizeof r))
                code = 4;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 3;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    Result result;
    Report report{};
    std::size_t got = 0;
    // Read returns 0 once no process holds the write end, hence the parent closes its own copy
    // first. A child that dies before writing leaves got at 0 instead of 32 bytes.
    while (got < sizeof report) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(report.data()) + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // The default action of SIGALRM ends the process, so an expired alarm shows up as this
        // signal.
        result.end = result.signal == SIGALRM ? Result::End::TimedOut : Result::End::Crashed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == sizeof report) {
        result.end = Result::End::Finished;
        result.report = report;
    } else {
        // Work that calls exit(0) itself sends no report and lands here, Failed with exit code 0.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

} // namespace child
