#pragma once
// The headwords offered under the search box, best first:
//  1. ё variants: headwords that the text, with е read as ё, is or begins («еж» → «ёж», «елк» → «ёлка»),
//     offered from two letters on; on a miss any, otherwise those of another volume than the open one
//     (the search itself goes to a ё variant inside the open volume);
//  2. on a miss, the dictionary forms Hunspell gives for the text («домами» → «дом») that are headwords;
//  3. on a miss, headwords one edit away (texts of four letters or more: two), nearest first.
// At most kMaxOffers, each once.
//
// The index behind them reads every volume of the file (some 25 ms at 80,000 headwords, 100 ms at 420,000),
// and Hunspell's dictionary takes some 40 ms and 16.5 MiB: OfferFinderBuild
// reads either on a thread of its own and hands them over (the window loads Hunspell's at the first miss).
// Both are read once per process and shared: the index again only when the file's identity (device,
// inode, size, modification and change times) is another than when it was read.

#include "HeadwordIndex.h"
#include "Morphology.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

namespace lookup {

inline constexpr int kMaxOffers = 8;

class OfferFinder {
public:
    // `morphology` may be null (no Hunspell dictionary): the other kinds are offered still.
    OfferFinder(std::shared_ptr<const HeadwordIndex> index, std::shared_ptr<const Morphology> morphology);
    ~OfferFinder();

    // Reads the headwords of `databaseFile` (empty: none) and loads the Hunspell dictionary `affixFile`
    // (empty: none; see Morphology::Load), here and now, or takes them as this process read them before.
    // A read that `cancel` stopped is not kept for later.
    static std::unique_ptr<OfferFinder> Build(const QString& databaseFile, const QString& affixFile,
                                              const std::atomic<bool>& cancel);

    // The offers for the search text `text` (spaces trimmed, as SearchText gives it); `miss`: no
    // headword of the open volume `openVolume` begins with it, not even with е read as ё.
    QStringList Offers(const QString& text, bool miss, const QString& openVolume) const;

    const HeadwordIndex& Index() const { return *index_; }
    bool HasMorphology() const { return morphology_ != nullptr; }
    void SetMorphology(std::shared_ptr<const Morphology> morphology) { morphology_ = std::move(morphology); }
    const std::shared_ptr<const Morphology>& GetMorphology() const { return morphology_; }

private:
    QStringList yoVariants(const QString& lowered, bool miss, const QString& openVolume) const;

    std::shared_ptr<const HeadwordIndex> index_;
    std::shared_ptr<const Morphology> morphology_;
};

// Builds an OfferFinder on a thread of its own, at low priority, and emits Ready on the thread it was
// made on when the finder can be taken: the index of `databaseFile` (empty: none) and the Hunspell
// dictionary `affixFile` (empty: none). Destroying it stops the reading between two volumes and waits.
class OfferFinderBuild : public QObject {
    Q_OBJECT
public:
    OfferFinderBuild(const QString& databaseFile, const QString& affixFile, QObject* parent = nullptr);
    ~OfferFinderBuild() override;

    // The finder, once after Ready; nullptr before and after.
    std::unique_ptr<OfferFinder> Take() { return std::move(result_); }

Q_SIGNALS:
    void Ready();

private:
    std::atomic<bool> cancel_{false};
    std::unique_ptr<OfferFinder> result_;
    QThread* thread_ = nullptr;
};

} // namespace lookup
