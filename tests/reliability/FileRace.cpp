#include "FileRace.h"

#include "JetWriter.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>

namespace filerace {
namespace {

// Entries of about 80 bytes (inline), of one memo page and of chains of two to three pages.
constexpr int kEntryLengths[] = {40, 900, 2600, 5000};
constexpr std::size_t kPiece = 64 * 1024;

QString unitOf(const QString& headword, int state) {
    return QStringLiteral("%1 #%2 ").arg(headword).arg(state);
}

int lengthOf(const QString& headword) {
    return kEntryLengths[std::size_t(headword.at(1).unicode() + headword.at(2).unicode()) % std::size(kEntryLengths)];
}

std::vector<char> imageOf(const QString& scratch, int state) {
    writeState(scratch, state);
    QFile f(scratch);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the race's dictionary cannot be read back");
    const QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(scratch);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// What the child does, with system calls only (it is a fork of a process that may have threads).
bool pauseFor(long nanoseconds) {
    timespec t{0, nanoseconds};
    while (::nanosleep(&t, &t) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool writePieces(int fd, const std::vector<char>& image) {
    for (std::size_t at = 0; at < image.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, image.size() - at);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pwrite(fd, image.data() + at + done, n - done, off_t(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += std::size_t(got);
        }
        // A short pause between pieces, as a writer that reads its source as it goes makes.
        if (!pauseFor(100'000))
            return false;
    }
    return true;
}

bool changeOnce(const char* path, const char* temp, const std::vector<char>& image, Change how, bool keepTime) {
    struct stat before {};
    if (::stat(path, &before) != 0)
        return false;
    const int fd = how == Change::Rename     ? ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                   : how == Change::Truncate ? ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC)
                                             : ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writePieces(fd, image);
    if (ok && keepTime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ok = ::futimens(fd, times) == 0;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok && how == Change::Rename)
        ok = ::rename(temp, path) == 0;
    return ok;
}

} // namespace

const QStringList& headwords() {
    static const QStringList words = [] {
        QStringList w;
        const QString letters = QStringLiteral("бвгдклмнпрст");
        for (const QChar first : {QChar(u'а'), QChar(u'б')})
            for (const QChar second : letters)
                for (const QChar third : letters)
                    w << QString(first) + second + third;
        return w;
    }();
    return words;
}

bool inState(const QString& headword, int state) {
    return headwords().indexOf(headword) % 8 != state;
}

QString entryOf(const QString& headword, int state) {
    const QString unit = unitOf(headword, state);
    const int length = lengthOf(headword);
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

int stateOf(const QString& headword, const QString& entry) {
    for (int state = 0; state < kStates; ++state)
        if (entry == entryOf(headword, state))
            return state;
    return -1;
}

void writeState(const QString& path, int state) {
    std::vector<jet::Table> tables;
    for (const char* volume : {"a", "b"}) {
        jet::Table table{QString::fromLatin1(volume), jet::dictionaryColumns(), {}};
        for (const QString& word : headwords())
            if (word.startsWith(*volume == 'a' ? u'а' : u'б') && inState(word, state))
                table.rows.push_back({word, entryOf(word, state)});
        // Each state puts the rows in other places.
        std::mt19937 shuffle(unsigned(state) * 7919u + 1u);
        std::shuffle(table.rows.begin(), table.rows.end(), shuffle);
        tables.push_back(std::move(table));
    }
    jet::writeDatabase(path, tables);
}

Writer::Writer(const QString& path, Change how, bool keepModificationTime, int changes) {
    std::vector<std::vector<char>> images;
    for (int state = 0; state < kStates; ++state)
        images.push_back(imageOf(path + QStringLiteral(".state"), state));
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".new"));
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("the writer process cannot start");
    if (pid_ > 0)
        return;
    std::minstd_rand pauses(unsigned(how) * 31u + unsigned(keepModificationTime) * 7u + unsigned(changes));
    for (int i = 1; i <= changes; ++i) {
        if (!changeOnce(target.constData(), temp.constData(), images[std::size_t(stateAfter(i))], how,
                        keepModificationTime))
            ::_exit(1);
        if (!pauseFor(long(pauses() % 200'000) * 1000))
            ::_exit(1);
    }
    ::_exit(0);
}

Writer::~Writer() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool Writer::running() {
    if (ended_ || pid_ <= 0)
        return false;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0)
        return true;
    ended_ = true;
    exitCode_ = got == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

void Tally::fault(int& counter, const QString& what) {
    // The first few of each kind.
    if (++counter <= 3)
        samples << what;
}

QString Tally::summary() const {
    return QStringLiteral("%1 steps, %2 entries checked: %3 wrong entries, %4 list/memo disagreements, %5 errors "
                          "(%6 of them: the file kept changing)")
        .arg(steps)
        .arg(entries)
        .arg(wrongEntries)
        .arg(disagreements)
        .arg(errors)
        .arg(keepsChanging);
}

} // namespace filerace
