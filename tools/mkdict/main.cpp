// mkdict SOURCE OUTPUT.mdb: builds a dictionary file from a dictionary source (tab-separated
// text, DSL, StarDict or dictd; see Dictionary.h).
// Exit code 0 on success, with the summary on stdout; 1 with "FILE:LINE: reason" (or the writer's
// message) on stderr, and no output written, when the source cannot be converted or the file
// cannot be written; 2 on bad usage. On a terminal, stderr shows a progress line while reading.

#include "Dictionary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

// The progress line: cards read and the time left, redrawn at most five times a second, then that
// the file is being written.
class ProgressLine {
public:
    ProgressLine() { clock_.start(); }

    void show(const mkdict::Progress& p) {
        if (drawn_ && !p.writing && clock_.elapsed() - last_ < 200)
            return;
        last_ = clock_.elapsed();
        QString line = mkdict::tr8("Прочитано карточек: %1").arg(p.cards);
        if (p.writing) {
            line += mkdict::tr8("; записывается файл словаря…");
        } else if (p.total > 0 && p.done > 0 && p.done < p.total) {
            const qint64 left = (last_ * (p.total - p.done) / p.done + 999) / 1000;
            line += mkdict::tr8(", осталось около %1 с").arg(left);
        }
        std::fprintf(stderr, "\r%s\033[K", line.toUtf8().constData());
        std::fflush(stderr);
        drawn_ = true;
    }

    void clear() {
        if (drawn_)
            std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    QElapsedTimer clock_;
    qint64 last_ = 0;
    bool drawn_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: mkdict SOURCE OUTPUT.mdb\n"
                   "SOURCE: NAME.tsv, NAME.dsl, NAME.dsl.dz, NAME.ifo (StarDict), NAME.index (dictd)\n",
                   stderr);
        return 2;
    }
    ProgressLine progress;
    mkdict::ProgressFn show;
    if (isatty(STDERR_FILENO))
        show = [&progress](const mkdict::Progress& p) { progress.show(p); };
    try {
        const mkdict::Report report = mkdict::buildDictionary(args[1], args[2], show);
        progress.clear();
        std::fputs(mkdict::summaryText(report).toUtf8().constData(), stdout);
        std::fputs(mkdict::tr8("Записан файл: %1\n").arg(args[2]).toUtf8().constData(), stdout);
    } catch (const std::exception& e) {
        progress.clear();
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
