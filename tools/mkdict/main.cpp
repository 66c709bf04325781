// mkdict INPUT.tsv OUTPUT.mdb: builds a dictionary file from tab-separated text.
// Exit code 0 on success; 1 with "FILE:LINE: reason" (or the writer's message) on stderr, and no
// output written, when the input cannot be placed or the file cannot be written; 2 on bad usage.

#include "tools/mkdict/Dictionary.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: mkdict INPUT.tsv OUTPUT.mdb\n", stderr);
        return 2;
    }
    try {
        mkdict::buildDictionary(args[1], args[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
