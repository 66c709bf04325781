// mkdict [--encoding=NAME] SOURCE OUTPUT: builds a dictionary file from a dictionary source
// (tab-separated text, DSL, StarDict or dictd; see Dictionary.h). mkdict --help, mkdict --version.
// Exit code 0 on success, with the summary on stdout; 1 with "FILE:LINE: reason" (or the writer's
// message) on stderr, and no output written, when the source cannot be converted or the file
// cannot be written; 2 on bad usage. On a terminal, stderr shows a progress line while reading.

#include "Dictionary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

// The progress line: cards read and, once a second has passed and a twentieth of the source is
// read (before that an estimate says nothing), the time left; redrawn at most five times a second,
// then that the file is being written.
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
        } else if (last_ >= 1000 && p.total > 0 && p.done * 20 >= p.total && p.done < p.total) {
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

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
}

QString usage(const QString& name) {
    return mkdict::tr8("Использование: %1 [--encoding=КОДИРОВКА] ИСТОЧНИК ВЫХОД\n"
                       "       %1 --help | --version\n")
        .arg(name);
}

QString help(const QString& name) {
    return usage(name) +
           mkdict::tr8(
               "Строит файл словаря для Dazediv Izovoruviz (db1.mdb) из словаря ИСТОЧНИК и записывает его в ВЫХОД.\n"
               "\n"
               "ИСТОЧНИК (формат узнаётся по имени и содержимому):\n"
               "  ИМЯ.dsl, ИМЯ.dsl.dz  словарь DSL: UTF-16 с меткой порядка байтов, UTF-8 или 8-битная\n"
               "                       кодовая страница, которую называет заголовок (#SOURCE_CODE_PAGE,\n"
               "                       язык в #INDEX_LANGUAGE или #CONTENTS_LANGUAGE) или --encoding\n"
               "  ИМЯ.ifo              словарь StarDict (рядом ИМЯ.idx и ИМЯ.dict или ИМЯ.dict.dz)\n"
               "  ИМЯ.index            словарь dictd (рядом ИМЯ.dict или ИМЯ.dict.dz)\n"
               "  другое имя           текст UTF-8: в строке заголовок, табуляция и статья, в статье\n"
               "                       перевод строки записан \\n, обратная косая черта \\\\\n"
               "\n"
               "Параметры:\n"
               "  --encoding=КОДИРОВКА  кодировка словаря DSL без метки порядка байтов, если её не\n"
               "                        называет заголовок (например windows-1251, koi8-r, cp866)\n"
               "  --help                показать эту справку и выйти\n"
               "  --version             показать версию и выйти\n"
               "\n"
               "Заголовки не на русских буквах и длиннее 50 знаков пропускаются и перечисляются в итоге.\n"
               "ВЫХОД заменяется, только когда словарь записан целиком; он должен быть обычным файлом или\n"
               "не существовать и не может быть файлом источника. Файл больше 2 ГБ не записывается.\n"
               "\n"
               "Коды выхода: 0 — словарь записан (итог на стандартном выводе); 1 — источник не прочитан\n"
               "или файл не записан (причина, файл и строка на стандартном выводе ошибок); 2 — неверный\n"
               "вызов.\n");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "mkdict")).fileName();
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString badUsage = usage(name) + mkdict::tr8("Подробнее: %1 --help\n").arg(name);
    mkdict::BuildOptions options;
    QStringList files;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (optionsEnd || !a.startsWith(u'-') || a == u"-") {
            files << a;
        } else if (a == u"--") {
            optionsEnd = true;
        } else if (a == u"--help") {
            print(stdout, help(name));
            return 0;
        } else if (a == u"--version") {
            print(stdout, QStringLiteral("%1 (Dazediv Izovoruviz) %2\n").arg(name, QStringLiteral(MKDICT_VERSION)));
            return 0;
        } else if (a.startsWith(u"--encoding=")) {
            options.encoding = a.sliced(11);
        } else if (a == u"--encoding" && i + 1 < args.size()) {
            options.encoding = args[++i];
        } else {
            print(stderr, mkdict::tr8("%1: неизвестный параметр «%2»\n").arg(name, a) + badUsage);
            return 2;
        }
    }
    if (files.size() != 2) {
        print(stderr, badUsage);
        return 2;
    }
    ProgressLine progress;
    if (isatty(STDERR_FILENO))
        options.progress = [&progress](const mkdict::Progress& p) { progress.show(p); };
    try {
        const mkdict::Report report = mkdict::buildDictionary(files[0], files[1], options);
        progress.clear();
        print(stdout, mkdict::summaryText(report));
        print(stdout, mkdict::tr8("Записан файл: %1\n").arg(files[1]));
    } catch (const std::exception& e) {
        progress.clear();
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
