// The Debian package, built with cpack and unpacked with dpkg-deb -x into a folder of the test's own
// (installing it into the machine would change the machine for every later test): its control fields
// declare what the program needs, lintian finds no error or warning in it, mkdict (with its --help
// and --version) and both manual pages come with it, and the menu entry's command, run on a real X
// server (started by tests/support/xorg/with-xorg.sh), shows the main window with a dictionary: the
// sample, or the user's own one in the XDG data folder; at a scale factor of 2 the window is twice as
// large with its logo doubled pixel for pixel and its text drawn anew at that size. Screenshots are
// saved in this build folder for a person to look at.
//
// With DAZEDIV_INSTALLED_DEB set to a package file that is installed on this machine (scripts/
// package-test.sh installs it with apt-get), the same checks run on that package and the installed
// files under / instead.
//
// From the build: DAZEDIV_CPACK_CONFIG (CPackConfig.cmake), DAZEDIV_APP_ID, DAZEDIV_MKDICT (the
// dictionary builder's name in the package), DAZEDIV_LOGO (resources/logo.jpg), DAZEDIV_SHOTS (the
// screenshot folder).

#include "XProbe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QString appId = QStringLiteral(DAZEDIV_APP_ID);
const QString mkdict = QStringLiteral("/usr/bin/" DAZEDIV_MKDICT);
const QString mainCaption = QStringLiteral("Л. В. Тальмиров и Е. К. Орнескова. Толковый словарь русского языка");
const QString errorCaption = QStringLiteral("Dazediv Izovoruviz");
constexpr int clientWidth = 399, clientHeight = 306;
const QRect gridBox(216, 12, 177, 123); // the headword grid in the client area
constexpr int scrollBarWidth = 24;      // kept out of the ink counts, with the frame

struct Run {
    QString output;
    bool ok = false;
};

Run run(const QString& tool, const QStringList& arguments, int milliseconds = 60000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    Run result;
    result.ok = process.waitForFinished(milliseconds) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The package names of a Depends field ("a (>= 1), b | c" gives a, b, c).
QStringList packageNames(const QString& field) {
    QStringList names;
    for (const QString& item : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    return names;
}

// How far down the ink of a picture's box reaches: the last row, from the box's top, holding a pixel
// unlike the box's background (its most common colour); -1 when the box is blank.
int lowestInk(const QImage& screen, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[screen.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    int lowest = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = screen.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                    std::abs(qBlue(p) - qBlue(ground)) >
                90)
                lowest = y - box.top();
        }
    return lowest;
}

// Mean difference per colour channel between `screen` at `origin` and `picture`.
double difference(const QImage& screen, QPoint origin, const QImage& picture) {
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = screen.pixel(origin.x() + x, origin.y() + y);
            const QRgb b = picture.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * picture.width() * picture.height());
}

// The share of the 2 x 2 blocks of `box` (on the grid of `box`'s corner) whose four pixels are alike
// and that hold some ink, among the blocks that hold ink: 1 for a picture doubled pixel for pixel,
// well below for one drawn anew at twice the size.
double doubledShare(const QImage& screen, const QRect& box) {
    int inked = 0, doubled = 0;
    const QRgb ground = screen.pixel(box.topLeft());
    for (int y = box.top(); y + 1 <= box.bottom(); y += 2)
        for (int x = box.left(); x + 1 <= box.right(); x += 2) {
            const QRgb p[4] = {screen.pixel(x, y), screen.pixel(x + 1, y), screen.pixel(x, y + 1),
                               screen.pixel(x + 1, y + 1)};
            bool ink = false, same = true;
            for (QRgb q : p) {
                ink = ink || q != ground;
                same = same && q == p[0];
            }
            inked += ink;
            doubled += ink && same;
        }
    return inked ? double(doubled) / inked : 0;
}

} // namespace

class TestPackageX11 : public QObject {
    Q_OBJECT

private:
    xprobe::Connection probe_;
    QTemporaryDir work_;
    QString deb_, root_, exec_, wmClass_;
    QProcess program_;
    int runs_ = 0;

    QString entry(const QString& key) const {
        QFile file(root_ + QStringLiteral("/usr/share/applications/%1.desktop").arg(appId));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        return {};
    }

    QString control(const QString& field) const {
        const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, field});
        return r.ok ? r.output.trimmed() : QString();
    }

    // The screen, saved as `name` (for the installed package: installed-`name`).
    QImage screenshot(const QString& name) {
        const QString path =
            QDir(QStringLiteral(DAZEDIV_SHOTS)).filePath(root_.isEmpty() ? QStringLiteral("installed-") + name : name);
        QFile::remove(path);
        if (!run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}).ok)
            return {};
        qInfo("screenshot: %s", qPrintable(path));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    xprobe::Window waitForWindow(const QString& title) {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && program_.state() == QProcess::Running) {
            if (const xprobe::Window window = xprobe::findWindow(probe_.display(), title))
                return window;
            if (xprobe::findWindow(probe_.display(), errorCaption)) {
                qWarning("an error box showed instead of the main window");
                return 0;
            }
            QTest::qWait(20);
        }
        return 0;
    }

    // A dictionary of one entry, in `folder`, written by the package's mkdict.
    bool writeOneEntryDictionary(const QString& folder) {
        QDir().mkpath(folder);
        QFile tsv(work_.filePath(QStringLiteral("one.tsv")));
        if (!tsv.open(QIODevice::WriteOnly))
            return false;
        tsv.write(QStringLiteral("аист\tПерелётная птица.\n").toUtf8());
        tsv.close();
        const Run written = run(root_ + mkdict, {tsv.fileName(), folder + QStringLiteral("/db1.mdb")});
        if (!written.ok)
            qWarning("%s", qPrintable(written.output));
        return written.ok;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(probe_.display(), "no X display: run under tests/support/xorg/with-xorg.sh");
        QVERIFY(work_.isValid());
        QVERIFY(QDir().mkpath(QStringLiteral(DAZEDIV_SHOTS)));
        const QString installed = qEnvironmentVariable("DAZEDIV_INSTALLED_DEB");
        if (!installed.isEmpty()) {
            deb_ = installed;
            root_.clear(); // the package's files are under /
            const Run status = run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"),
                                                                  QStringLiteral("dazediv-izovoruviz")});
            QVERIFY2(status.output.contains(QStringLiteral("install ok installed")), "the package is not installed");
        } else {
            const QString packages = work_.filePath(QStringLiteral("packages"));
            const Run built = run(QStringLiteral("cpack"),
                                  {QStringLiteral("--config"), QStringLiteral(DAZEDIV_CPACK_CONFIG),
                                   QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packages},
                                  120000);
            QVERIFY2(built.ok, qPrintable(built.output));
            const QStringList debs = QDir(packages).entryList({QStringLiteral("*.deb")}, QDir::Files);
            QCOMPARE(debs.size(), 1);
            deb_ = QDir(packages).filePath(debs.front());
            root_ = work_.filePath(QStringLiteral("root"));
            const Run unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
            QVERIFY2(unpacked.ok, qPrintable(unpacked.output));
        }
        exec_ = entry(QStringLiteral("Exec"));
        wmClass_ = entry(QStringLiteral("StartupWMClass"));
        QVERIFY2(!exec_.isEmpty(), "the package's menu entry has no Exec");
    }

    void cleanup() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    void controlFields() {
        QCOMPARE(control(QStringLiteral("Package")), QStringLiteral("dazediv-izovoruviz"));
        const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        QCOMPARE(control(QStringLiteral("Architecture")), arch.output.trimmed());
        QVERIFY(!control(QStringLiteral("Maintainer")).isEmpty());
        QVERIFY(control(QStringLiteral("Description")).contains(QStringLiteral("Russian")));
    }

    void declaresDependency_data() {
        QTest::addColumn<QString>("package");
        QTest::newRow("Qt 6 widgets") << "libqt6widgets6";
        QTest::newRow("Qt 6 gui, with the X11 platform plugin") << "libqt6gui6";
        QTest::newRow("Qt 6 core") << "libqt6core6";
        QTest::newRow("libjpeg, the logo's decoder") << "libjpeg62-turbo";
        QTest::newRow("Xlib, the keyboard layout") << "libx11-6";
        QTest::newRow("ICU, the Russian order") << "libicu72";
        QTest::newRow("Liberation fonts, Arial's metric twin") << "fonts-liberation2";
        QTest::newRow("DejaVu fonts, Qt's default face") << "fonts-dejavu-core";
        QTest::newRow("the Russian Hunspell dictionary") << "hunspell-ru";
        QTest::newRow("zlib, mkdict's .dz reader") << "zlib1g";
        QTest::newRow("libxml2, mkdict's markup reader") << "libxml2";
    }
    // Declared, and a real package of this release: the machine the tests run on has it installed.
    void declaresDependency() {
        QFETCH(QString, package);
        const QStringList depends = packageNames(control(QStringLiteral("Depends")));
        QVERIFY2(depends.contains(package), qPrintable(depends.join(QStringLiteral(", "))));
        const Run status =
            run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package});
        QVERIFY2(status.ok && status.output.contains(QStringLiteral("install ok installed")),
                 qPrintable(status.output));
    }

    // lintian's errors and warnings; its informational tags may remain.
    void lintianFindsNoErrorOrWarning() {
        const Run lintian = run(QStringLiteral("lintian"),
                                {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                 QStringLiteral("--no-tag-display-limit"), deb_},
                                120000);
        QVERIFY2(lintian.ok, qPrintable(QStringLiteral("lintian (Debian package lintian): ") + lintian.output));
    }

    void mkdictTellsAboutItself_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("shows"); // on standard output; %1: the package's version
        QTest::newRow("--help, in Russian, names the installed command")
            << "--help"
            << "Использование: " DAZEDIV_MKDICT " [--encoding=КОДИРОВКА] ИСТОЧНИК ВЫХОД\n";
        QTest::newRow("--version, the package's") << "--version" << DAZEDIV_MKDICT " (Dazediv Izovoruviz) %1\n";
    }
    // As Debian's tools do: on standard output, nothing on standard error, exit status 0.
    void mkdictTellsAboutItself() {
        QFETCH(QString, option);
        QFETCH(QString, shows);
        if (shows.contains(QLatin1String("%1")))
            shows = shows.arg(control(QStringLiteral("Version")));
        QProcess tool;
        tool.start(root_ + mkdict, {option});
        QVERIFY2(tool.waitForFinished(30000), qPrintable(tool.errorString()));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString());
        QVERIFY2(out.startsWith(shows), qPrintable(out));
    }

    void manualPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("folder"); // under share/man
        QTest::addColumn<QString>("name");   // what its NAME section says
        QTest::newRow("the program, English") << "dazediv-izovoruviz"
                                              << "man1"
                                              << "dazediv-izovoruviz - explanatory dictionary of the Russian language";
        QTest::newRow("the program, Russian") << "dazediv-izovoruviz"
                                              << "ru/man1"
                                              << "dazediv-izovoruviz - толковый словарь русского языка";
        QTest::newRow("mkdict, English") << DAZEDIV_MKDICT << "man1"
                                         << "- build a db1.mdb dictionary file";
        QTest::newRow("mkdict, Russian") << DAZEDIV_MKDICT << "ru/man1"
                                         << "- построение файла словаря db1.mdb";
    }
    // man finds the page among the package's and shows it without a warning.
    void manualPage() {
        QFETCH(QString, page);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString path = root_ + QStringLiteral("/usr/share/man/%1/%2.1.gz").arg(folder, page);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MANPATH"), root_ + QStringLiteral("/usr/share/man"));
        environment.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess man;
        man.setProcessEnvironment(environment);
        // Every page of that name, the Russian ones too (as a Russian locale would look them up).
        man.start(QStringLiteral("man"), {QStringLiteral("-L"), QStringLiteral("ru"), QStringLiteral("-aw"), page});
        QVERIFY(man.waitForFinished(30000));
        const QString found = QString::fromUtf8(man.readAllStandardOutput());
        QVERIFY2(found.split(QLatin1Char('\n')).contains(path), qPrintable(found));

        man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                          QStringLiteral("-l"), path});
        QVERIFY(man.waitForFinished(30000));
        const QString shown = QString::fromUtf8(man.readAllStandardOutput()).simplified();
        const QString warnings = QString::fromUtf8(man.readAllStandardError());
        QCOMPARE(man.exitCode(), 0);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
        QVERIFY2(shown.contains(name), qPrintable(shown.left(400)));
    }

    void everyLinkedLibraryDeclared_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("fewest"); // libraries it links at least
        QTest::newRow("the program") << "/usr/bin/dazediv-izovoruviz" << 8;
        QTest::newRow("mkdict") << mkdict << 5;
    }
    // Every library an installed program links directly comes from a package the package depends on.
    void everyLinkedLibraryDeclared() {
        QFETCH(QString, program);
        QFETCH(int, fewest);
        program.prepend(root_);
        const Run needed = run(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
        const Run resolved = run(QStringLiteral("ldd"), {program});
        QVERIFY2(needed.ok && resolved.ok, qPrintable(needed.output + resolved.output));
        const QStringList depends = packageNames(control(QStringLiteral("Depends")));
        const QRegularExpression neededLine(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
        int libraries = 0;
        for (auto it = neededLine.globalMatch(needed.output); it.hasNext();) {
            const QString name = it.next().captured(1);
            const QRegularExpression where(QStringLiteral("^\\s*%1 => (\\S+)").arg(QRegularExpression::escape(name)),
                                           QRegularExpression::MultilineOption);
            QString path = where.match(resolved.output).captured(1);
            if (path.isEmpty())
                continue; // the dynamic loader itself
            // Debian's merged /usr: dpkg knows a library under /lib or /usr/lib, as its package put it.
            Run owner = run(QStringLiteral("dpkg"), {QStringLiteral("-S"), path});
            if (!owner.ok)
                owner = run(QStringLiteral("dpkg"),
                            {QStringLiteral("-S"),
                             path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : QStringLiteral("/usr") + path});
            QVERIFY2(owner.ok, qPrintable(name + QStringLiteral(": ") + owner.output));
            const QString package = owner.output.section(QLatin1Char(':'), 0, 0).trimmed();
            QVERIFY2(depends.contains(package),
                     qPrintable(QStringLiteral("%1 (from %2) is not declared").arg(name, package)));
            ++libraries;
        }
        QVERIFY2(libraries >= fewest, qPrintable(QString::number(libraries)));
    }

    void menuEntry() {
        QVERIFY2(exec_.startsWith(QLatin1Char('/')) && !exec_.contains(QLatin1Char(' ')) &&
                     !exec_.contains(QLatin1Char('%')),
                 qPrintable(QStringLiteral("Exec=%1: a full path and no arguments").arg(exec_)));
        QVERIFY(QFileInfo(root_ + exec_).isExecutable());
        QVERIFY(QFileInfo::exists(root_ + QStringLiteral("/usr/share/icons/hicolor/48x48/apps/%1.png").arg(appId)));
        QCOMPARE(entry(QStringLiteral("Icon")), appId);
    }

    void startsFromMenu_data() {
        QTest::addColumn<QString>("dictionary"); // "sample", "xdg" (in $XDG_DATA_HOME), "home" (~/.local/share)
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("shot");
        QTest::newRow("no dictionary of the user's: the sample") << "sample" << 1 << "package-sample.png";
        QTest::newRow("own dictionary in XDG_DATA_HOME") << "xdg" << 1 << "package-xdg-data-home.png";
        QTest::newRow("own dictionary in ~/.local/share") << "home" << 1 << "package-home.png";
        QTest::newRow("the sample at scale factor 2") << "sample" << 2 << "package-scale-2.png";
    }
    void startsFromMenu() {
        QFETCH(QString, dictionary);
        QFETCH(int, scale);
        QFETCH(QString, shot);

        const QString home = work_.filePath(QStringLiteral("home-%1").arg(++runs_));
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        environment.insert(QStringLiteral("HOME"), home);
        QString folder = root_ + QStringLiteral("/usr/share/%1/sample").arg(appId);
        if (dictionary == QLatin1String("xdg")) {
            const QString data = work_.filePath(QStringLiteral("data"));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
            folder = data + QLatin1Char('/') + appId;
        } else if (dictionary == QLatin1String("home")) {
            folder = home + QStringLiteral("/.local/share/") + appId;
        }
        if (dictionary != QLatin1String("sample"))
            QVERIFY(writeOneEntryDictionary(folder));
        if (scale != 1)
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));

        xprobe::lockGroup(probe_.display(), 0);
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(work_.path());
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.start(root_ + exec_, {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));

        xprobe::Window window = 0;
        QVERIFY((window = waitForWindow(mainCaption)) != 0);

        // The launcher has become the program, in the dictionary's folder, with no arguments.
        const QString proc = QStringLiteral("/proc/%1/").arg(program_.processId());
        QCOMPARE(QFileInfo(proc + QStringLiteral("exe")).symLinkTarget(),
                 QFileInfo(root_ + QStringLiteral("/usr/bin/dazediv-izovoruviz")).canonicalFilePath());
        QCOMPARE(QFileInfo(proc + QStringLiteral("cwd")).symLinkTarget(), QFileInfo(folder).canonicalFilePath());
        QFile cmdline(proc + QStringLiteral("cmdline"));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QCOMPARE(cmdline.readAll().count('\0'), 1);

        // The window manager finds the menu entry by the window's class.
        const Run classes = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                                            QStringLiteral("^%1$").arg(wmClass_)});
        QVERIFY2(classes.output.split(QLatin1Char('\n')).contains(QString::number(window)),
                 qPrintable(QStringLiteral("no window of class %1: %2").arg(wmClass_, classes.output)));

        const xprobe::Geometry at = xprobe::geometry(probe_.display(), window);
        QCOMPARE(QSize(at.width, at.height), QSize(clientWidth * scale, clientHeight * scale));
        const QPoint origin(at.x, at.y);
        // The logo: unscaled at scale 1, doubled pixel for pixel at 2 (no smoothing blur). The window
        // has drawn itself once the logo is on the screen.
        const QImage logo = QImage(QStringLiteral(DAZEDIV_LOGO))
                                .convertToFormat(QImage::Format_RGB32)
                                .copy(0, 0, 65, 73)
                                .scaled(65 * scale, 73 * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QPoint logoAt = origin + QPoint(16, 16) * scale;
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT(!(screen = screenshot(shot)).isNull() && difference(screen, logoAt, logo) < 6.0,
                                 10000);
        QCOMPARE(xprobe::findWindow(probe_.display(), errorCaption), xprobe::Window(0));

        // The headwords: the sample fills the grid's height, the one-entry dictionary its first row.
        const QRect grid = QRect(gridBox.topLeft() * scale, gridBox.size() * scale)
                               .adjusted(3 * scale, 3 * scale, -scrollBarWidth * scale, -3 * scale)
                               .translated(origin);
        const int ink = lowestInk(screen, grid);
        if (dictionary == QLatin1String("sample"))
            QVERIFY2(ink > grid.height() * 3 / 4, qPrintable(QStringLiteral("grid ink down to %1").arg(ink)));
        else
            QVERIFY2(ink > 0 && ink < 20 * scale, qPrintable(QStringLiteral("grid ink down to %1").arg(ink)));

        const double logoDifference = difference(screen, logoAt, logo);
        QVERIFY2(logoDifference < 6.0, qPrintable(QStringLiteral("logo differs by %1").arg(logoDifference)));
        if (scale == 2) {
            const double logoDoubled = doubledShare(screen, QRect(logoAt, logo.size()));
            QVERIFY2(logoDoubled > 0.9, qPrintable(QStringLiteral("logo: %1 of its blocks doubled").arg(logoDoubled)));
            // The title "ТОЛКОВЫЙ" is drawn at 22 px, not a 11 px drawing doubled.
            const QRect title(origin + QPoint(101, 23) * scale, QSize(63, 14) * scale);
            const double titleDoubled = doubledShare(screen, title);
            QVERIFY2(titleDoubled < 0.6,
                     qPrintable(QStringLiteral("title: %1 of its blocks doubled").arg(titleDoubled)));
        }

        xprobe::requestClose(probe_.display(), window);
        QVERIFY2(program_.waitForFinished(10000), "the program did not end after its window was closed");
        QCOMPARE(program_.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPackageX11)
#include "test_package_x11.moc"
