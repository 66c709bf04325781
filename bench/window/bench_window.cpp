// Benchmark of the main window: start-up to the first paint against a bare Qt window, keystroke
// to painted latency over a realistic typed list, keystrokes that switch to the largest volume,
// peak memory; on a dictionary the benchmark makes itself (bench/Corpus.h).
//
// With offers: the index behind them built in this process (time, memory), and the keystrokes of
// texts that bring offers (a letter replaced, an inflected ending, е for ё) typed once the window's
// own index is ready, to painted.
//
// Run without arguments: it makes the dictionary in a temporary folder, starts itself as child
// processes (argument vectors, offscreen) and prints the figures. The child modes are this
// benchmark's own; the program reads no arguments.
//   bench_window [--size SIZE] [--rounds N] [--words N] [--switches N] [--platform offscreen|xcb] [--keep yes]
// --size as in bench/Corpus.h: 80000 (the full size, default), 420000x3 (five times that, with
// homonyms), 1000000x7 and 2000000x14 (the largest dictionaries Jet holds), each with its volumes
// shuffled or, with +sorted, in the store's order; 420000x3+signs (one headword in a hundred with
// punctuation, digits or Latin letters).
// With --keep yes the dictionary and the typed lists stay in their folder (for a profiler on a child).
// With --platform xcb the children draw on the X server named by DISPLAY (for instance under
// tests/support/xorg/with-xorg.sh).
//   bench_window --child form DIR | --child bare | --child typing DIR LARGEST | --child offers DIR

#include "Application.h"
#include "Corpus.h"
#include "Offers.h"
#include "Stats.h"
#include "Unit1.h"
#include "VolumeName.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A figure of /proc/self/status in KiB ("VmHWM": peak resident memory, "VmRSS": resident now).
long statusKiB(const char* name) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}
long peakKiB() {
    return statusKiB("VmHWM:");
}

// Bytes the heap holds now.
long heapKiB() {
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

// Calls `then` once, right after the first paint of `widget` has been flushed.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            object->removeEventFilter(this);
            QTimer::singleShot(0, std::exchange(then_, {}));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

// Counts paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    void watch(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int startApplication(QApplication& qt, tk::Application& application) {
    QCoreApplication::setApplicationName(QStringLiteral("Dazediv Izovoruviz"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ornesk Soft"));
    application.Initialize();
    application.SetTitle(QStringLiteral("Dazediv Izovoruviz"));
    application.SetErrorReport(
        [](const QString&, const QString& text) { std::fprintf(stderr, "error box: %s\n", qUtf8Printable(text)); });
    application.CreateForm(Form1);
    Q_UNUSED(qt);
    return 0;
}

// What the typing child types, as the parent writes it (so that the child holds no list of the
// dictionary's headwords, which would count in its memory): the typed words one a line, a line
// "--", then the switch pairs (switchList) as "word<TAB>word" lines.
constexpr const char* kTypingFile = "typing.txt";
// The texts the offers child types, one a line.
constexpr const char* kOffersFile = "offers.txt";

struct Typing {
    QStringList words;
    std::vector<std::pair<QString, QString>> pairs;
};

Typing readTyping(const QString& folder) {
    QFile file(folder + u'/' + QLatin1StringView(kTypingFile));
    Typing typing;
    if (!file.open(QIODevice::ReadOnly))
        return typing;
    bool pairs = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line == u"--")
            pairs = true;
        else if (!pairs)
            typing.words << line;
        else
            typing.pairs.emplace_back(line.section(u'\t', 0, 0), line.section(u'\t', 1));
    }
    return typing;
}

QStringList typedList(const QStringList& headwords, int words) {
    QRandomGenerator random(20261218);
    QStringList list;
    for (int i = 0; i < words && !headwords.isEmpty(); ++i)
        list << headwords.at(random.bounded(int(headwords.size()))).toLower();
    return list;
}

// Texts that are no headword but bring offers: a headword with a letter replaced by another (its
// keyboard neighbour or any), with an inflected ending, or with ё written е.
QStringList offerList(const QStringList& headwords, int words) {
    QRandomGenerator random(20270104);
    const QString letters = QStringLiteral("абвгдежзийклмнопрстуфхцчшщыьэюя");
    const QString endings[] = {QStringLiteral("ами"), QStringLiteral("ого"), QStringLiteral("ы"), QStringLiteral("ал")};
    QStringList list;
    for (int i = 0; i < words && !headwords.isEmpty(); ++i) {
        QString word = headwords.at(random.bounded(int(headwords.size()))).toLower();
        if (word.contains(u'ё')) {
            word.replace(u'ё', u'е');
        } else if (i % 2 == 0 && word.size() > 3) {
            word[1 + random.bounded(int(word.size()) - 2)] = letters.at(random.bounded(int(letters.size())));
        } else {
            word += endings[random.bounded(4)];
        }
        list << word;
    }
    return list;
}

QString volumeOf(const QString& headword) {
    const auto v = lookup::VolumeForHeadword(headword);
    return v ? QString::fromLatin1(v->data(), qsizetype(v->size())) : QString();
}

// Pairs of a word of another volume and a word of the largest one: typing the second switches to
// the largest volume, read again from the file. The other volumes are those of less than half the
// largest one's rows: the data set keeps a volume whole only while the one opened after it has at
// least half as many rows.
std::vector<std::pair<QString, QString>> switchList(const QStringList& headwords, const QString& largest, int n) {
    QHash<QString, int> rows;
    for (const QString& h : headwords)
        ++rows[volumeOf(h)];
    QStringList inside, outside;
    for (const QString& h : headwords) {
        const QString volume = volumeOf(h);
        if (volume == largest)
            inside << h.toLower();
        else if (2 * rows.value(volume) < rows.value(largest))
            outside << h.toLower();
    }
    QRandomGenerator random(20261219);
    std::vector<std::pair<QString, QString>> list;
    for (int i = 0; i < n && !inside.isEmpty() && !outside.isEmpty(); ++i)
        list.emplace_back(outside.at(random.bounded(int(outside.size()))).left(3),
                          inside.at(random.bounded(int(inside.size()))).left(4));
    return list;
}

// A key press and release as the keyboard would deliver them (no test library in the child).
void sendKey(QWidget* widget, QChar c) {
    const int key = c == u'\r' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Types `c` into the box and waits until `counter` has seen the window paint: the time from the key
// to the paint in milliseconds; `handled`, when given, gets the time until the key's handler
// returned, before any paint.
double typeUntilPainted(const PaintCounter& counter, QChar c, double* handled = nullptr) {
    const int before = counter.paints;
    QElapsedTimer clock;
    clock.start();
    sendKey(Form1->EFam, c);
    if (handled)
        *handled = double(clock.nsecsElapsed()) / 1e6;
    while (counter.paints == before && clock.elapsed() < 1000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the grid and memo repaint in the same pass
    return double(clock.nsecsElapsed()) / 1e6;
}

using bench::quantile;

int childTyping(char** argv, const QString& folder, const QString& largest) {
    QDir::setCurrent(folder);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    tk::Application application;
    startApplication(qt, application);
    const Typing typing = readTyping(folder);
    const QStringList& list = typing.words;
    const auto& pairs = typing.pairs;
    Form1->show();
    FirstPaint first(Form1->DBGridEh1->viewport(), [&] {
        PaintCounter counter, views;
        counter.watch(Form1->EFam);
        views.watch(Form1->DBGridEh1->viewport());
        views.watch(Form1->DBMemo1->viewport());
        double handled = 0; // of the last key: the time until its handler returned, before any paint
        const auto type = [&](QChar c) { return typeUntilPainted(counter, c, &handled); };
        std::vector<double> all, switched, stayed, toLargest, afterFirstVisits, switchHandled;
        QSet<QString> visited{Form1->ADOTable1->TableName()};
        const long heapBefore = heapKiB();
        for (const QString& word : list) {
            for (QChar c : word + u'\r') {
                const QString volume = Form1->ADOTable1->TableName();
                const double ms = type(c);
                all.push_back(ms);
                const QString now = Form1->ADOTable1->TableName();
                (now != volume ? switched : stayed).push_back(ms);
                if (now != volume)
                    switchHandled.push_back(handled);
                if (visited.contains(now))
                    afterFirstVisits.push_back(ms); // a first visit reads and sorts the volume whatever is kept
                visited.insert(now);
            }
        }
        for (const auto& pair : pairs) {
            for (QChar c : pair.first + u'\r')
                type(c);
            for (QChar c : pair.second) {
                const QString volume = Form1->ADOTable1->TableName();
                const double ms = type(c);
                if (volume != largest && Form1->ADOTable1->TableName() == largest)
                    toLargest.push_back(ms);
            }
            type(u'\r');
        }
        std::printf("typing keystrokes=%zu median=%.3f p99=%.3f max=%.3f switches=%zu switch_median=%.3f "
                    "switch_p99=%.3f switch_handled_median=%.3f switch_handled_p90=%.3f stay_p99=%.3f to_largest=%zu "
                    "largest_median=%.3f largest_p99=%.3f "
                    "largest_max=%.3f first_visits=%zu p99_after_first_visits=%.3f view_paints=%d peak_kib=%ld "
                    "rss_kib=%ld heap_growth_kib=%ld\n",
                    all.size(), quantile(all, 0.5), quantile(all, 0.99), quantile(all, 1.0), switched.size(),
                    quantile(switched, 0.5), quantile(switched, 0.99), quantile(switchHandled, 0.5),
                    quantile(switchHandled, 0.9), quantile(stayed, 0.99), toLargest.size(), quantile(toLargest, 0.5),
                    quantile(toLargest, 0.99), quantile(toLargest, 1.0), all.size() - afterFirstVisits.size(),
                    quantile(afterFirstVisits, 0.99), views.paints, peakKiB(), statusKiB("VmRSS:"),
                    heapKiB() - heapBefore);
        std::fflush(stdout);
        application.Terminate();
    });
    application.Run();
    return 0;
}

int childOffers(char** argv, const QString& folder) {
    QDir::setCurrent(folder);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    tk::Application application;
    startApplication(qt, application);
    QFile file(folder + u'/' + QLatin1StringView(kOffersFile));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QStringList list = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    Form1->show();
    FirstPaint first(Form1->DBGridEh1->viewport(), [&] {
        PaintCounter counter;
        counter.watch(Form1->EFam);
        const auto type = [&](QChar c) { return typeUntilPainted(counter, c); };
        // The first keystroke starts the index; the time until it is ready.
        type(u'а');
        QElapsedTimer ready;
        ready.start();
        while (!Form1->OffersReady() && ready.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double readyMs = double(ready.nsecsElapsed()) / 1e6;
        type(u'\r');
        std::vector<double> all, offered;
        for (const QString& word : list) {
            for (QChar c : word + u'\r') {
                const double ms = type(c);
                all.push_back(ms);
                if (Form1->Offers->isVisible())
                    offered.push_back(ms);
            }
        }
        std::printf("offers keystrokes=%zu median=%.3f p99=%.3f max=%.3f offered=%zu offered_p99=%.3f ready_ms=%.1f\n",
                    all.size(), quantile(all, 0.5), quantile(all, 0.99), quantile(all, 1.0), offered.size(),
                    quantile(offered, 0.99), readyMs);
        std::fflush(stdout);
        application.Terminate();
    });
    application.Run();
    return 0;
}

int childForm(char** argv, const QString& folder) {
    QElapsedTimer phases;
    phases.start();
    QDir::setCurrent(folder);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    const double qtMs = double(phases.nsecsElapsed()) / 1e6;
    tk::Application application;
    startApplication(qt, application);
    const double formMs = double(phases.nsecsElapsed()) / 1e6;
    FirstPaint first(Form1->DBGridEh1->viewport(), [&] {
        std::printf("painted rows=%d peak_kib=%ld qt_ms=%.1f form_ms=%.1f paint_ms=%.1f\n",
                    Form1->DBGridEh1->model()->rowCount(), peakKiB(), qtMs, formMs,
                    double(phases.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        application.Terminate();
    });
    application.Run();
    return 0;
}

int childBare(char** argv) {
    QElapsedTimer phases;
    phases.start();
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    const double qtMs = double(phases.nsecsElapsed()) / 1e6;
    QCoreApplication::setApplicationName(QStringLiteral("Dazediv Izovoruviz"));
    QApplication::setStyle(QStringLiteral("Windows")); // as the toolkit does
    QWidget window;
    window.setFixedSize(399, 306);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(48, 111, 153, 23);
    const double formMs = double(phases.nsecsElapsed()) / 1e6;
    FirstPaint first(edit, [&] {
        std::printf("painted rows=0 peak_kib=%ld qt_ms=%.1f form_ms=%.1f paint_ms=%.1f\n", peakKiB(), qtMs, formMs,
                    double(phases.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

struct Run {
    double ms = -1;
    QByteArray line;
};

QString platform = QStringLiteral("offscreen");

Run runChild(const QStringList& arguments) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Run run;
    while (child.waitForReadyRead(120000)) {
        if (child.canReadLine()) {
            run.ms = double(clock.nsecsElapsed()) / 1e6;
            run.line = child.readLine().trimmed();
            break;
        }
    }
    child.waitForFinished(120000);
    return run;
}

double field(const QByteArray& line, const char* name) {
    for (const QByteArray& part : line.split(' '))
        if (part.startsWith(QByteArray(name) + '='))
            return part.mid(int(qstrlen(name)) + 1).toDouble();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        if (qstrcmp(argv[2], "form") == 0 && argc >= 4)
            return childForm(argv, QString::fromLocal8Bit(argv[3]));
        if (qstrcmp(argv[2], "bare") == 0)
            return childBare(argv);
        if (qstrcmp(argv[2], "offers") == 0 && argc >= 4)
            return childOffers(argv, QString::fromLocal8Bit(argv[3]));
        if (qstrcmp(argv[2], "typing") == 0 && argc >= 5)
            return childTyping(argv, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        return 2;
    }
    QCoreApplication core(argc, argv);
    int rounds = 25, words = 300, switches = 200;
    bool keep = false;
    QString size = bench::kSizes.front();
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--words")
            words = args[i + 1].toInt();
        else if (args[i] == "--switches")
            switches = args[i + 1].toInt();
        else if (args[i] == "--size")
            size = args[i + 1];
        else if (args[i] == "--platform")
            platform = args[i + 1];
        else if (args[i] == "--keep")
            keep = args[i + 1] == "yes";
    }
    const std::optional<corpus::Options> options = bench::sizeOptions(size);
    if (!options) {
        std::printf("bench_window: not a size: %s (N or NxK, then +signs or not)\n", qPrintable(size));
        return 2;
    }
    QTemporaryDir folder;
    folder.setAutoRemove(!keep);
    const QString dictionary = folder.path();
    if (keep)
        std::printf("dictionary kept in %s\n", qPrintable(dictionary));
    QString largest;
    std::size_t largestRows = 0;
    {
        const std::vector<jet::Table> volumes = bench::writeCorpusDictionary(*options, dictionary + "/db1.mdb");
        QStringList headwords;
        for (const jet::Table& volume : volumes) {
            if (volume.rows.size() > largestRows) {
                largest = volume.name;
                largestRows = volume.rows.size();
            }
            for (const jet::Row& row : volume.rows)
                headwords << *row[0];
        }
        QSaveFile file(dictionary + u'/' + QLatin1StringView(kTypingFile));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& word : typedList(headwords, words))
            file.write(word.toUtf8() + '\n');
        file.write("--\n");
        for (const auto& pair : switchList(headwords, largest, switches))
            file.write((pair.first + u'\t' + pair.second).toUtf8() + '\n');
        if (!file.commit())
            return 1;
        QSaveFile offers(dictionary + u'/' + QLatin1StringView(kOffersFile));
        if (!offers.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& word : offerList(headwords, words))
            offers.write(word.toUtf8() + '\n');
        if (!offers.commit())
            return 1;
    }
    std::printf("dictionary: %s headwords, largest volume \"%s\" with %zu rows\n", qPrintable(size),
                qPrintable(largest), largestRows);
    std::vector<double> form, bare, formInside, bareInside;
    long formPeak = 0, barePeak = 0;
    QByteArray lastForm, lastBare;
    runChild({"--child", "bare"}); // warm the file cache
    runChild({"--child", "form", dictionary});
    for (int i = 0; i < rounds; ++i) {
        const Run b = runChild({"--child", "bare"});
        const Run f = runChild({"--child", "form", dictionary});
        if (b.ms < 0 || f.ms < 0 || field(f.line, "rows") <= 0) {
            std::printf("bench_window: a child failed (%s / %s)\n", b.line.constData(), f.line.constData());
            return 1;
        }
        bare.push_back(b.ms);
        form.push_back(f.ms);
        bareInside.push_back(field(b.line, "paint_ms"));
        formInside.push_back(field(f.line, "paint_ms"));
        lastForm = f.line;
        lastBare = b.line;
        barePeak = std::max(barePeak, long(field(b.line, "peak_kib")));
        formPeak = std::max(formPeak, long(field(f.line, "peak_kib")));
    }
    const double bareMedian = quantile(bare, 0.5), formMedian = quantile(form, 0.5);
    const double bareBest = quantile(bare, 0), formBest = quantile(form, 0);
    std::printf("start to first paint (%d interleaved runs each, %s): window with volume \"a\" median %.1f ms, "
                "bare window median %.1f ms, ratio %.2f (target <= 1.25); fastest runs %.1f / %.1f ms, ratio %.2f\n",
                rounds, qPrintable(platform), formMedian, bareMedian, formMedian / bareMedian, formBest, bareBest,
                formBest / bareBest);
    std::printf("  inside the process, main to first paint (ms, whole): window %.0f, bare %.0f; last runs: window "
                "[%s], bare [%s]\n",
                quantile(formInside, 0.5), quantile(bareInside, 0.5), lastForm.constData(), lastBare.constData());
    const Run t = runChild({"--child", "typing", dictionary, largest});
    if (t.ms < 0) {
        std::printf("bench_window: the typing child failed\n");
        return 1;
    }
    const long typingPeak = long(field(t.line, "peak_kib"));
    std::printf("keystroke to painted over %.0f keystrokes (%d words, Enter after each; %.0f volume switches): "
                "median %.3f ms, p99 %.3f ms (target <= 16), max %.3f ms; without a switch p99 %.3f ms; switches: "
                "median %.3f ms, p99 %.3f ms (target <= 16)\n",
                field(t.line, "keystrokes"), words, field(t.line, "switches"), field(t.line, "median"),
                field(t.line, "p99"), field(t.line, "max"), field(t.line, "stay_p99"), field(t.line, "switch_median"),
                field(t.line, "switch_p99"));
    std::printf("  of a switch, the key handled (volume read, grid model, memo text; before painting): median %.3f "
                "ms, p90 %.3f ms\n",
                field(t.line, "switch_handled_median"), field(t.line, "switch_handled_p90"));
    std::printf("  without the first visit of each volume (%.0f keystrokes that read and sort a volume whatever the "
                "data set keeps): p99 %.3f ms\n",
                field(t.line, "first_visits"), field(t.line, "p99_after_first_visits"));
    std::printf("keystroke that switches to the largest volume \"%s\", read again from the file, to painted "
                "(%.0f times): median %.3f ms, p99 %.3f ms, max %.3f ms (target p99 <= 16)\n",
                qPrintable(largest), field(t.line, "to_largest"), field(t.line, "largest_median"),
                field(t.line, "largest_p99"), field(t.line, "largest_max"));
    std::printf("peak memory: bare window %.1f MiB, window at start %.1f MiB, window after typing %.1f MiB; "
                "difference %.1f MiB (target <= 15 MiB at 420,000 headwords, <= 30 MiB at 2,000,000); after typing: "
                "resident %.1f MiB, heap grown by %.1f MiB since "
                "the first paint\n",
                barePeak / 1024.0, formPeak / 1024.0, typingPeak / 1024.0, (typingPeak - barePeak) / 1024.0,
                field(t.line, "rss_kib") / 1024.0, field(t.line, "heap_growth_kib") / 1024.0);
    {
        const std::atomic<bool> cancel{false};
        // Once: the process keeps what it read for later builds.
        const long heapBefore = heapKiB();
        QElapsedTimer clock;
        clock.start();
        const auto index = lookup::OfferFinder::Build(dictionary + "/db1.mdb", QString(), cancel);
        const double indexMs = double(clock.nsecsElapsed()) / 1e6;
        const long indexHeap = heapKiB() - heapBefore;
        clock.start();
        const auto forms = lookup::OfferFinder::Build(QString(), lookup::Morphology::SystemDictionary(), cancel);
        const double formsMs = double(clock.nsecsElapsed()) / 1e6;
        const long formsHeap = heapKiB() - heapBefore - indexHeap;
        const std::size_t bytes = index->Index().MemoryBytes(), headwords = index->Index().size();
        std::printf("offers' index: %zu headwords, %.2f MiB (%.1f bytes a headword; the heap grew by %.2f MiB), "
                    "built (every volume read) in %.0f ms; Hunspell's dictionary: the heap grew by %.1f "
                    "MiB, loaded in %.0f ms; each on a thread of its own (the index from the first keystroke, "
                    "Hunspell's from the first miss)\n",
                    headwords, double(bytes) / 1048576.0, headwords ? double(bytes) / double(headwords) : 0.0,
                    double(indexHeap) / 1024.0, indexMs, double(formsHeap) / 1024.0, formsMs);
    }
    const Run o = runChild({"--child", "offers", dictionary});
    if (o.ms < 0) {
        std::printf("bench_window: the offers child failed\n");
        return 1;
    }
    std::printf("keystroke to painted with offers on, over %.0f keystrokes of %d texts that bring offers (a letter "
                "replaced, an inflected ending, е for ё; Enter after each): median %.3f ms, p99 %.3f ms, max %.3f "
                "ms; the %.0f with the list shown p99 %.3f ms (target p99 <= 16); the window's index ready %.0f ms "
                "after the first keystroke\n",
                field(o.line, "keystrokes"), words, field(o.line, "median"), field(o.line, "p99"), field(o.line, "max"),
                field(o.line, "offered"), field(o.line, "offered_p99"), field(o.line, "ready_ms"));
    return 0;
}
