// Benchmark of the main window: start-up to the first paint against a bare Qt window, keystroke
// to painted latency over a realistic typed list on the full-size dictionary, peak memory.
//
// Run without arguments: it starts itself as child processes (argument vectors, offscreen) and
// prints the figures. The child modes are this benchmark's own; the program reads no arguments.
//   bench_window [--rounds N] [--words N] [--dictionary DIR] [--corpus FILE] [--platform offscreen|xcb]
// With --platform xcb the children draw on the X server named by DISPLAY (for instance under
// tests/support/xorg/with-xorg.sh).
//   bench_window --child form DIR | --child bare | --child typing DIR FILE WORDS

#include "toolkit/widgets/Application.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long peakKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Calls `then` once, right after the first paint of `widget` has been flushed.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) { widget->installEventFilter(this); }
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
    application.SetErrorReport([](const QString&, const QString& text) {
        std::fprintf(stderr, "error box: %s\n", qUtf8Printable(text));
    });
    application.CreateForm(Form1);
    Q_UNUSED(qt);
    return 0;
}

QStringList typedList(const QString& corpus, int words) {
    QFile file(corpus);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList headwords;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            headwords << QString::fromUtf8(line.left(tab));
    }
    QRandomGenerator random(20261218);
    QStringList list;
    for (int i = 0; i < words && !headwords.isEmpty(); ++i)
        list << headwords.at(random.bounded(int(headwords.size()))).toLower();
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

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

int childTyping(int argc, char** argv, const QString& folder, const QString& corpus, int words) {
    QDir::setCurrent(folder);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    Q_UNUSED(argc);
    tk::Application application;
    startApplication(qt, application);
    const QStringList list = typedList(corpus, words);
    Form1->show();
    FirstPaint first(Form1->DBGridEh1->viewport(), [&] {
        PaintCounter counter, views;
        counter.watch(Form1->EFam);
        views.watch(Form1->DBGridEh1->viewport());
        views.watch(Form1->DBMemo1->viewport());
        std::vector<double> all, switches;
        QElapsedTimer clock;
        for (const QString& word : list) {
            for (QChar c : word + u'\r') {
                const QString volume = Form1->ADOTable1->TableName();
                const int before = counter.paints;
                clock.start();
                sendKey(Form1->EFam, c);
                while (counter.paints == before && clock.elapsed() < 1000)
                    QCoreApplication::processEvents();
                QCoreApplication::processEvents(); // the grid and memo repaint in the same pass
                const double ms = double(clock.nsecsElapsed()) / 1e6;
                all.push_back(ms);
                if (Form1->ADOTable1->TableName() != volume)
                    switches.push_back(ms);
            }
        }
        std::printf("typing keystrokes=%zu median=%.3f p99=%.3f max=%.3f switches=%zu switch_median=%.3f "
                    "switch_p99=%.3f view_paints=%d peak_kib=%ld\n",
                    all.size(), percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0), switches.size(),
                    percentile(switches, 0.5), percentile(switches, 0.99), views.paints, peakKiB());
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
        if (qstrcmp(argv[2], "typing") == 0 && argc >= 6)
            return childTyping(argc, argv, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                               QString::fromLocal8Bit(argv[5]).toInt());
        return 2;
    }
    QCoreApplication core(argc, argv);
    int rounds = 25, words = 300;
    QString dictionary = QStringLiteral(BENCH_WINDOW_DICTIONARY_DIR), corpus = QStringLiteral(BENCH_WINDOW_CORPUS);
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--words")
            words = args[i + 1].toInt();
        else if (args[i] == "--dictionary")
            dictionary = args[i + 1];
        else if (args[i] == "--corpus")
            corpus = args[i + 1];
        else if (args[i] == "--platform")
            platform = args[i + 1];
    }
    if (!QFile::exists(dictionary + "/db1.mdb") || !QFile::exists(corpus)) {
        std::printf("bench_window: no full-size dictionary at %s (build the target bench_window_data)\n",
                    qPrintable(dictionary));
        return 1;
    }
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
    const double bareMedian = percentile(bare, 0.5), formMedian = percentile(form, 0.5);
    const double bareBest = percentile(bare, 0), formBest = percentile(form, 0);
    std::printf("start to first paint (%d interleaved runs each, %s): window with volume \"a\" median %.1f ms, "
                "bare window median %.1f ms, ratio %.2f (target <= 1.25); fastest runs %.1f / %.1f ms, ratio %.2f\n",
                rounds, qPrintable(platform), formMedian, bareMedian, formMedian / bareMedian, formBest, bareBest,
                formBest / bareBest);
    std::printf("  inside the process, main to first paint (ms, whole): window %.0f, bare %.0f; last runs: window "
                "[%s], bare [%s]\n",
                percentile(formInside, 0.5), percentile(bareInside, 0.5), lastForm.constData(), lastBare.constData());
    const Run t = runChild({"--child", "typing", dictionary, corpus, QString::number(words)});
    if (t.ms < 0) {
        std::printf("bench_window: the typing child failed\n");
        return 1;
    }
    const long typingPeak = long(field(t.line, "peak_kib"));
    std::printf("keystroke to painted over %.0f keystrokes (%d words, Enter after each; %.0f volume switches): "
                "median %.3f ms, p99 %.3f ms, max %.3f ms; switches: median %.3f ms, p99 %.3f ms (target p99 <= 16)\n",
                field(t.line, "keystrokes"), words, field(t.line, "switches"), field(t.line, "median"),
                field(t.line, "p99"), field(t.line, "max"), field(t.line, "switch_median"), field(t.line, "switch_p99"));
    std::printf("peak memory: bare window %.1f MiB, window at start %.1f MiB, window after typing %.1f MiB; "
                "difference %.1f MiB (target <= 15 MB)\n",
                barePeak / 1024.0, formPeak / 1024.0, typingPeak / 1024.0, (typingPeak - barePeak) / 1024.0);
    return 0;
}
