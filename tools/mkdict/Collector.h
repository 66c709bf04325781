#pragma once
// Where the source readers put what they read: every headword with its entry goes to the volume
// lookup::VolumeForHeadword gives for it, in the order read; what cannot be placed is skipped and
// recorded with its place in the source, for the summary at the end of a build.

#include "Input.h"
#include "JetWriter.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace mkdict {

inline constexpr int kMaxHeadwordUnits = 50; // UTF-16 units, the length of ogl
inline constexpr int kVolumeCount = 33;
inline constexpr int kMaxOptionalParts = 8; // in one DSL headword

// A headword as the search box can find it: composed (NFC, so е + U+0308 is ё) and without the
// stress marks dictionaries print on headwords (U+0301, U+0300), which nobody types. Entries keep
// theirs.
QString searchableHeadword(const QString& headword);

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

class Collector {
public:
    // `progress` (may be empty) is called every kProgressEvery cards.
    explicit Collector(QString format, QString source, ProgressFn progress = {});

    // Counts a card; `done` of `total` is how far the reader is in its main file.
    void card(qint64 done, qint64 total);
    void subEntry() { ++report_.subEntries; }

    // Places `headword` (as searchableHeadword makes it) with `entry` in its volume and returns
    // true, or records a skip (TooLong, NoVolume) at `where` and returns false. An empty headword
    // is the caller's error.
    bool add(const QString& headword, const QString& entry, const Location& where);

    void skip(SkipReason reason, const Location& where, const QString& what);

    // Called by add for every headword offered, placed or not: for tests and tools that look at
    // what a source holds whatever its language.
    using Observer = std::function<void(const QString& headword, const QString& entry, const Location& where)>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    const Report& report() const { return report_; }
    // The 33 volumes with their rows in dictionary order (homonyms in the order added); the
    // collector is empty afterwards.
    std::vector<jet::Table> takeVolumes();

    static constexpr int kProgressEvery = 1024;

private:
    std::vector<jet::Table> volumes_;
    Report report_;
    ProgressFn progress_;
    Observer observer_;
};

// The summary a build prints (Russian, several lines, each ended by a line feed): the source and
// its format, cards, headwords in all and per volume, and what was skipped and why, with the place
// of each listed skip.
QString summaryText(const Report& report);

// The reason's text in the summary.
QString skipReasonText(SkipReason reason);

} // namespace mkdict
