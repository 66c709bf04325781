#include "Offers.h"

#include "Headwords.h"
#include "PageSource.h"
#include "ReadingThread.h"
#include "VolumeName.h"

#include <QFile>
#include <QThread>

#include <mutex>
#include <optional>

#include <malloc.h>

namespace lookup {

namespace {

// What this process has read, kept for the next window (never destroyed: a build may still run
// while statics go).
struct Shared {
    std::mutex mutex;
    std::optional<detail::FileIdentity> indexIdentity;
    std::shared_ptr<const HeadwordIndex> index;
    QString affixFile;
    std::shared_ptr<const Morphology> morphology;
};
Shared& shared() {
    static auto* kept = new Shared;
    return *kept;
}

std::shared_ptr<const HeadwordIndex> sharedIndex(const QString& databaseFile, const std::atomic<bool>& cancel) {
    if (databaseFile.isEmpty())
        return std::make_shared<const HeadwordIndex>();
    const QByteArray native = QFile::encodeName(databaseFile);
    const std::optional<detail::FileIdentity> identity = detail::identityOfPath(native);
    Shared& kept = shared();
    {
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (identity && identity == kept.indexIdentity)
            return kept.index;
    }
    auto index = std::make_shared<const HeadwordIndex>(HeadwordIndex::Read(databaseFile, cancel));
    if (!cancel && identity && identity == detail::identityOfPath(native)) {
        const std::lock_guard<std::mutex> lock(kept.mutex);
        kept.indexIdentity = identity;
        kept.index = index;
    }
    return index;
}

std::shared_ptr<const Morphology> sharedMorphology(const QString& affixFile) {
    if (affixFile.isEmpty())
        return nullptr;
    Shared& kept = shared();
    const std::lock_guard<std::mutex> lock(kept.mutex); // one load at a time
    if (kept.affixFile != affixFile) {
        kept.morphology = Morphology::Load(affixFile);
        kept.affixFile = affixFile;
    }
    return kept.morphology;
}

} // namespace

OfferFinder::OfferFinder(std::shared_ptr<const HeadwordIndex> index, std::shared_ptr<const Morphology> morphology)
    : index_(index ? std::move(index) : std::make_shared<const HeadwordIndex>()), morphology_(std::move(morphology)) {}

OfferFinder::~OfferFinder() = default;

std::unique_ptr<OfferFinder> OfferFinder::Build(const QString& databaseFile, const QString& affixFile,
                                                const std::atomic<bool>& cancel) {
    return std::make_unique<OfferFinder>(sharedIndex(databaseFile, cancel), sharedMorphology(affixFile));
}

QStringList OfferFinder::yoVariants(const QString& lowered, bool miss, const QString& openVolume) const {
    QStringList whole, longer;
    if (lowered.size() < 2)
        return whole;
    for (const std::size_t i : index_->YoVariants(lowered, std::size_t(4 * kMaxOffers))) {
        const QString headword = index_->Headword(i);
        if (!miss) {
            const auto volume = VolumeForHeadword(headword);
            if (volume && VolumeTableName(*volume) == openVolume)
                continue;
        }
        (index_->Length(i) == std::size_t(lowered.size()) ? whole : longer).push_back(headword);
    }
    return whole + longer;
}

QStringList OfferFinder::Offers(const QString& text, bool miss, const QString& openVolume) const {
    const QString lowered = detail::withoutStressMarks(text).toLower();
    QStringList offers;
    const auto offer = [&](const QString& headword) {
        if (offers.size() < kMaxOffers && !offers.contains(headword))
            offers.push_back(headword);
    };
    for (const QString& headword : yoVariants(lowered, miss, openVolume))
        offer(headword);
    if (!miss || HeadwordIndex::KeyOf(lowered).isEmpty())
        return offers;
    if (morphology_) {
        for (const QString& stem : morphology_->Stems(lowered)) {
            const auto [first, last] = index_->KeyRange(stem);
            // The headwords whose letters are the form as written (with its ё; «за́мок» and «замо́к»
            // for «замок»), else the first of its key.
            bool written = false;
            for (std::size_t i = first; i < last; ++i)
                if (const QString headword = index_->Headword(i);
                    detail::withoutStressMarks(headword).toLower() == stem) {
                    offer(headword);
                    written = true;
                }
            if (first < last && !written)
                offer(index_->Headword(first));
        }
    }
    const int maxEdits = lowered.size() >= 4 ? 2 : 1;
    for (const HeadwordIndex::Near& near : index_->NearHeadwords(lowered, maxEdits, std::size_t(2 * kMaxOffers)))
        offer(index_->Headword(near.position));
    return offers;
}

OfferFinderBuild::OfferFinderBuild(const QString& databaseFile, const QString& affixFile, QObject* parent)
    : QObject(parent) {
    ShareMainArena();
    thread_ = QThread::create([this, databaseFile, affixFile] {
        try {
            result_ = OfferFinder::Build(databaseFile, affixFile, cancel_);
        } catch (...) {
            result_.reset(); // no offers, the search goes on without them
        }
        ::malloc_trim(0); // what the reading used and gave back goes back to the system (the main arena)
    });
    connect(thread_, &QThread::finished, this, [this] {
        if (result_)
            Q_EMIT Ready();
    });
    thread_->start(QThread::LowPriority);
}

OfferFinderBuild::~OfferFinderBuild() {
    cancel_ = true;
    thread_->wait();
    delete thread_;
}

} // namespace lookup
