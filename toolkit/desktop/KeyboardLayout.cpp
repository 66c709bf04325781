#include "KeyboardLayout.h"

#include "Xkb.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tk {

// The terminating signals while some layout holds a lock: a self-pipe carries them from the
// handler into the event loop, where the layouts give their groups back. The pipe lives as long as
// the process and is empty whenever no layout holds a lock: a signal still in it when the last
// layout lets go is raised then, under the disposition it would have met without the layouts.
struct TerminatingSignals {
    static void hold(ProgramKeyboardLayout* layout) {
        if (std::find(holders.begin(), holders.end(), layout) != holders.end())
            return;
        holders.push_back(layout);
        if (holders.size() == 1)
            install();
    }

    static void release(ProgramKeyboardLayout* layout) {
        const auto at = std::find(holders.begin(), holders.end(), layout);
        if (at == holders.end())
            return;
        holders.erase(at);
        if (holders.empty())
            uninstall();
    }

private:
    struct Handled {
        int number;
        struct sigaction previous;
        bool installed;
    };
    static constexpr int handledCount = 3;

    static void onSignal(int number) {
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
        errno = saved;
    }

    static bool setHandler(Handled& signal) {
        struct sigaction ours {};
        ours.sa_handler = &TerminatingSignals::onSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        return sigaction(signal.number, &ours, nullptr) == 0;
    }

    // The signals of ours a read of the pipe found, each once, in the order they first came.
    struct Came {
        Handled* signals[handledCount] = {};
        int count = 0;
    };

    // Reads the pipe empty.
    static Came drain() {
        Came came;
        unsigned char byte = 0;
        while (read(pipe_[0], &byte, 1) == 1)
            for (Handled& h : handled_)
                if (h.number == byte && h.installed &&
                    std::find(came.signals, came.signals + came.count, &h) == came.signals + came.count)
                    came.signals[came.count++] = &h;
        return came;
    }

    static void install() {
        if (pipe_[0] < 0 && pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_[0] = pipe_[1] = -1;
            return;
        }
        drain(); // nothing is left from an earlier hold: a byte here could only be a handler's late write
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [] { deliver(); });
        for (Handled& signal : handled_) {
            signal.installed = false;
            if (sigaction(signal.number, nullptr, &signal.previous) != 0)
                continue;
            const bool ignored = !(signal.previous.sa_flags & SA_SIGINFO) && signal.previous.sa_handler == SIG_IGN;
            if (!ignored)
                signal.installed = setHandler(signal);
        }
    }

    // The dispositions before are put back first, so that a signal from then on meets them; one that
    // came before is in the pipe and is raised again now, when every group has been given back.
    static void uninstall() {
        for (Handled& signal : handled_)
            if (signal.installed)
                sigaction(signal.number, &signal.previous, nullptr);
        delete notifier_;
        const Came pending = pipe_[0] >= 0 ? drain() : Came{};
        for (Handled& signal : handled_)
            signal.installed = false;
        for (int i = 0; i < pending.count; ++i)
            raise(pending.signals[i]->number);
    }

    static void deliver() {
        const Came came = drain();
        if (came.count == 0)
            return;
        const std::vector<ProgramKeyboardLayout*> layouts = holders;
        for (ProgramKeyboardLayout* layout : layouts)
            layout->giveBack();
        for (int i = 0; i < came.count; ++i) {
            Handled& signal = *came.signals[i];
            sigaction(signal.number, &signal.previous, nullptr);
            raise(signal.number);
            // Still here: the disposition before lets the process go on, and so does this one.
            setHandler(signal);
        }
    }

    static inline std::vector<ProgramKeyboardLayout*> holders;
    static inline int pipe_[2] = {-1, -1};
    static inline QPointer<QSocketNotifier> notifier_;
    static inline Handled handled_[handledCount] = {{SIGTERM, {}, false}, {SIGINT, {}, false}, {SIGHUP, {}, false}};
};

ProgramKeyboardLayout::ProgramKeyboardLayout(const QString& layoutName, QObject* owner,
                                             std::function<const QWindow*()> window)
    : QObject(owner), connection_(std::make_unique<xkb::Connection>()), window_(std::move(window)) {
    const xkb::KnownLayout* layout = xkb::findLayout(layoutName);
    if (!layout || !connection_->usable())
        return;
    group_ = connection_->groupOf(*layout);
    outside_ = connection_->lockedGroup();
    if (group_ < 0 || outside_ < 0 || !connection_->lockGroup(group_) || connection_->lockedGroup() != group_)
        return;
    inside_ = group_;
    holding_ = true;
    state_ = State::Pending;
    TerminatingSignals::hold(this);

    settle_.setSingleShot(true);
    settle_.setInterval(250);
    connect(&settle_, &QTimer::timeout, this,
            [this] { decide(connection_->lockedGroup() == group_ ? State::Active : State::Unavailable); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { windowFocusChanged(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state == Qt::ApplicationActive); });
    QTimer::singleShot(0, this, [this] { windowFocusChanged(); });
}

ProgramKeyboardLayout::~ProgramKeyboardLayout() {
    if (state_ != State::Unavailable)
        giveBack();
    TerminatingSignals::release(this);
}

void ProgramKeyboardLayout::windowFocusChanged() {
    if (state_ != State::Pending || focused_ || !window_)
        return;
    const QWindow* handle = window_();
    if (!handle || QGuiApplication::focusWindow() != handle)
        return;
    focused_ = true;
    if (connection_->lockedGroup() != group_)
        decide(State::Unavailable);
    else
        settle_.start();
}

void ProgramKeyboardLayout::applicationStateChanged(bool active) {
    if (state_ == State::Unavailable)
        return;
    if (!active) {
        if (state_ == State::Pending && focused_)
            decide(connection_->lockedGroup() == group_ ? State::Active : State::Unavailable);
        if (state_ != State::Unavailable)
            giveBack();
        return;
    }
    if (holding_)
        return;
    const int current = connection_->lockedGroup();
    if (current >= 0)
        outside_ = current;
    if (current != inside_)
        connection_->lockGroup(inside_);
    holding_ = true;
}

void ProgramKeyboardLayout::decide(State state) {
    if (state_ != State::Pending)
        return;
    settle_.stop();
    state_ = state;
    if (state_ == State::Unavailable) {
        holding_ = false;
        TerminatingSignals::release(this);
    }
    Q_EMIT Decided(state_);
}

void ProgramKeyboardLayout::giveBack() {
    if (!holding_)
        return;
    holding_ = false;
    const int current = connection_->lockedGroup();
    if (current >= 0)
        inside_ = current;
    if (current != outside_)
        connection_->lockGroup(outside_);
}

} // namespace tk
