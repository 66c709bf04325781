#pragma once
// Where the source readers put what they read: every headword with its entry goes to the volume
// lookup::VolumeForHeadword gives for it, in the order read; what cannot be placed is skipped and
// recorded with its place in the source, for the summary at the end of a build.

#include "Input.h"
#include "JetWriter.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace mkdict {

inline constexpr int kMaxHeadwordUnits = 50; // UTF-16 units, the length of ogl
inline constexpr int kVolumeCount = 33;
inline constexpr int kMaxOptionalParts = 8;                   // in one DSL headword
inline constexpr int kMaxEntryUnits = jet::kMaxMemoBytes / 2; // UTF-16 units, the most baza holds

// A headword as it is stored: composed (NFC, so е + U+0308 is ё), with the stress marks
// (U+0301, U+0300) the source wrote, so that «за́мок» and «замо́к» stay two headwords the list tells
// apart. Its volume is chosen as if it had no marks, which nobody types.
QString storedHeadword(const QString& headword);

// The 33 volumes in the order of the alphabet, with the dictionary's columns and no rows.
std::vector<jet::Table> emptyVolumes();

// Why something of the source is not in the dictionary file.
enum class SkipReason {
    NoVolume,     // a headword no volume holds (Latin, a digit, ъ ...)
    TooLong,      // a headword longer than kMaxHeadwordUnits
    BadHeadword,  // a DSL headword with an unclosed or stray ( ) { }, or too many optional parts
    ServiceEntry, // a dictd entry about the dictionary itself (00-database-...)
    Media,        // a DSL sound or picture ([s]...[/s]), a StarDict part that holds no text
    UnknownPart,  // a StarDict part of a type with no text form here ('w', 'n', 'l' ...)
};
inline constexpr int kSkipReasonCount = 6;

struct Skip {
    SkipReason reason;
    Location where;
    QString what; // the headword, the file name of a sound, the part's type
};

// What a build read and placed. A card is one entry of the source: a DSL card, a DSL sub-entry
// (counted in subEntries too), a StarDict word of the .idx, a dictd article.
struct Report {
    QString format; // "TSV", "DSL", "StarDict", "dictd"
    QString source; // the file named on the command line
    qint64 cards = 0;
    qint64 subEntries = 0;
    std::array<qint64, kVolumeCount> headwords{}; // rows per volume, in lookup::kVolumeNames order
    std::array<qint64, kSkipReasonCount> skipped{};
    std::vector<Skip> listed; // the first kListedPerReason skips of each reason (service entries only counted)

    static constexpr int kListedPerReason = 20;
    qint64 totalHeadwords() const;
    qint64 totalSkipped() const;
};

// Progress of a build: cards read so far and the position in the source's main file; once the
// source is read, `writing` while the dictionary file is written.
struct Progress {
    qint64 cards = 0;
    qint64 done = 0;
    qint64 total = 0;
    bool writing = false;
};
using ProgressFn = std::function<void(const Progress&)>;

// The rows a collector placed: each volume's in dictionary order (homonyms in the order added),
// the headwords in memory, the entries in a temporary file (removed with the last copy of this).
class PlacedRows;

// The bounds of the size of the file the writer makes of what was placed, in bytes: it is at least
// `lower` and at most `upper` (jet::measureDatabase tells it exactly).
struct FileSize {
    qint64 lower = 0;
    qint64 upper = 0;
};

class Collector {
public:
    // `progress` (may be empty) is called every kProgressEvery cards. Entries are kept in a
    // temporary file in `spillFolder` (the system's temporary folder when empty) until written.
    explicit Collector(QString format, QString source, ProgressFn progress = {}, const QString& spillFolder = {});
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Counts a card; `done` of `total` is how far the reader is in its main file.
    void card(qint64 done, qint64 total);
    void subEntry() { ++report_.subEntries; }

    // Forgets everything placed, counted and skipped: for a reader that reads its source again.
    void restart();

    // Places `headword` (as storedHeadword makes it) with `entry` in its volume and returns
    // true, or records a skip (TooLong, NoVolume) at `where` and returns false. An empty headword
    // is the caller's error. An entry longer than kMaxEntryUnits throws InputError at `where`: no
    // volume can hold such a card.
    bool add(const QString& headword, const QString& entry, const Location& where);

    void skip(SkipReason reason, const Location& where, const QString& what);

    // Called by add for every headword offered, placed or not: for tests and tools that look at
    // what a source holds whatever its language.
    using Observer = std::function<void(const QString& headword, const QString& entry, const Location& where)>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    const Report& report() const { return report_; }
    // Where temporary files go: the entries', and a reader's own (DictFile).
    const QString& spillFolder() const { return spillFolder_; }

    // The bounds of the file's size for what is placed so far.
    FileSize fileSize() const;

    // The 33 volumes with their rows in memory, in dictionary order (homonyms in the order added);
    // the collector is empty afterwards. For small sources and tests.
    std::vector<jet::Table> takeVolumes();

    // The 33 volumes whose rows (in dictionary order) are read from the placed rows as the writer
    // asks for them; the collector is empty afterwards.
    std::vector<jet::Table> takeVolumeSources();

    static constexpr int kProgressEvery = 1024;

private:
    std::shared_ptr<PlacedRows> takeRows();

    std::shared_ptr<PlacedRows> rows_;
    QString spillFolder_;
    Report report_;
    ProgressFn progress_;
    Observer observer_;
};

// The summary a build prints (Russian, several lines, each ended by a line feed): the source and
// its format, cards, headwords in all and per volume (named by their letters: А, …, П (па–пн), …),
// the headwords skipped and why, and apart from them what was dropped from entries (sounds,
// pictures, parts of no text), with the place of each listed skip.
QString summaryText(const Report& report);

// A volume's name as the summary gives it: its letter, and for П and С the second letters it holds.
QString volumeLabel(int volume);

// The reason's text in the summary.
QString skipReasonText(SkipReason reason);

} // namespace mkdict
