// corpus: writes a test dictionary source file (see Generator.h), or with OUT.mdb the dictionary
// file itself (Database.h), each volume's rows shuffled or, with --sorted, in the store's order.
//   corpus [--seed N] [--headwords N] [--homonyms N] [--signs N] [--sorted] [--words FILE] [--stats]
//          OUT.tsv|OUT.mdb

#include "Database.h"
#include "Generator.h"
#include "VolumeName.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

void print(FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
}

std::uint64_t number(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const std::uint64_t n = parser.value(name).toULongLong(&ok);
    if (!ok)
        throw corpus::CorpusError(QStringLiteral("Значение --%1 должно быть целым неотрицательным числом: «%2»")
                                      .arg(name, parser.value(name))
                                      .toStdString());
    return n;
}

qint64 writeSource(const std::vector<corpus::Row>& rows, const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw corpus::CorpusError(
            QStringLiteral("Не удаётся создать «%1»: %2").arg(out.fileName(), out.errorString()).toStdString());
    const qint64 bytes = corpus::writeTsv(rows, out);
    if (!out.commit())
        throw corpus::CorpusError(
            QStringLiteral("Не удаётся записать «%1»: %2").arg(out.fileName(), out.errorString()).toStdString());
    return bytes;
}

qint64 writeDatabase(const std::vector<corpus::Row>& rows, const QString& path) {
    return corpus::writeDictionary(corpus::corpusVolumes(rows), path);
}

int run(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Пишет тестовый словарь: заглавное слово, табуляция, статья."));
    parser.addHelpOption();
    parser.addOptions({
        {"seed", "Начальное значение случайных чисел.", "N", "1"},
        {"headwords", "Число заглавных слов (строк, омонимы в том числе).", "N", "80000"},
        {"homonyms", "Сколько раз записать каждое заглавное слово (со своей статьёй).", "N", "1"},
        {"signs", "Сколько тысячных заглавных слов записать со знаками, цифрами или латиницей.", "N", "0"},
        {"sorted", "Строки в словарном порядке (иначе вперемешку)."},
        {"words", "Список слов hunspell.", "FILE", QString::fromLatin1(corpus::kDefaultWordList)},
        {"stats", "Напечатать число строк в каждом томе."},
    });
    parser.addPositionalArgument("OUT.tsv|OUT.mdb",
                                 "Файл, который будет записан: исходный текст или, с окончанием .mdb, сам словарь.");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        print(stderr, QStringLiteral("Укажите один выходной файл.\n") + parser.helpText());
        return 2;
    }
    const std::uint64_t headwords = number(parser, "headwords");
    if (headwords > 10'000'000)
        throw corpus::CorpusError("Слишком большое число заглавных слов");
    corpus::Options options;
    options.seed = number(parser, "seed");
    options.headwords = int(headwords);
    // More homonyms than rows make the same corpus as as many as rows: one headword.
    options.homonyms = int(std::min<std::uint64_t>(number(parser, "homonyms"), std::max<std::uint64_t>(headwords, 1)));
    options.order = parser.isSet("sorted") ? corpus::Order::Dictionary : corpus::Order::Shuffled;
    options.signs = int(std::min<std::uint64_t>(number(parser, "signs"), 1001)); // above 1000: refused

    const std::vector<corpus::Row> rows = corpus::generateCorpus(corpus::readWordList(parser.value("words")), options);
    const QString path = parser.positionalArguments().front();
    const qint64 bytes = path.endsWith(u".mdb") ? writeDatabase(rows, path) : writeSource(rows, path);

    if (parser.isSet("stats")) {
        const auto counts = corpus::rowsPerVolume(rows);
        int largest = 0;
        for (std::size_t v = 0; v < counts.size(); ++v) {
            print(stdout, QStringLiteral("%1\t%2\n").arg(QLatin1StringView(lookup::kVolumeNames[v])).arg(counts[v]));
            if (counts[v] > counts[largest])
                largest = int(v);
        }
        print(stdout, QStringLiteral("rows\t%1\nbytes\t%2\nlargest\t%3\t%4\n")
                          .arg(rows.size())
                          .arg(bytes)
                          .arg(QLatin1StringView(lookup::kVolumeNames[largest]))
                          .arg(counts[largest]));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("corpus");
    try {
        return run(app);
    } catch (const std::exception& e) {
        print(stderr, QStringLiteral("corpus: %1\n").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
