#include "Offers.h"

#include "VolumeName.h"

#include <QElapsedTimer>
#include <QThread>

namespace lookup {

OfferFinder::OfferFinder(HeadwordIndex index, std::unique_ptr<Morphology> morphology)
    : index_(std::move(index)), morphology_(std::move(morphology)) {}

OfferFinder::~OfferFinder() = default;

std::unique_ptr<OfferFinder> OfferFinder::Build(const QString& databaseFile, const QString& affixFile,
                                                const std::atomic<bool>& cancel) {
    HeadwordIndex index = HeadwordIndex::Read(databaseFile, cancel);
    return std::make_unique<OfferFinder>(std::move(index), Morphology::Load(affixFile));
}

QStringList OfferFinder::yoVariants(const QString& lowered, bool miss, const QString& openVolume) const {
    QStringList whole, longer;
    if (lowered.size() < 2 || !lowered.contains(u'е'))
        return whole;
    const auto [first, last] = index_.PrefixRange(lowered);
    for (std::size_t i = first; i < last && whole.size() + longer.size() < 4 * kMaxOffers; ++i) {
        const QString headword = index_.Headword(i);
        const QString start = headword.left(lowered.size()).toLower();
        bool yo = false, other = false;
        for (qsizetype k = 0; k < lowered.size() && !other; ++k) {
            if (start[k] == lowered[k])
                continue;
            yo = true;
            other = !(lowered[k] == u'е' && start[k] == u'ё');
        }
        if (!yo || other)
            continue;
        if (!miss) {
            const auto volume = VolumeForHeadword(headword);
            if (volume && QLatin1String(volume->data(), qsizetype(volume->size())) == openVolume)
                continue;
        }
        (headword.size() == lowered.size() ? whole : longer).push_back(headword);
    }
    return whole + longer;
}

QStringList OfferFinder::Offers(const QString& text, bool miss, const QString& openVolume) const {
    const QString lowered = text.toLower();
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
            const auto [first, last] = index_.KeyRange(stem);
            // The headword written as the form is (with its ё), else the first of its key.
            std::size_t best = first;
            for (std::size_t i = first; i < last; ++i)
                if (index_.Headword(i).toLower() == stem) {
                    best = i;
                    break;
                }
            if (first < last)
                offer(index_.Headword(best));
        }
    }
    const int maxEdits = lowered.size() >= 4 ? 2 : 1;
    for (const HeadwordIndex::Near& near : index_.NearHeadwords(lowered, maxEdits, std::size_t(2 * kMaxOffers)))
        offer(index_.Headword(near.position));
    return offers;
}

OfferFinderBuild::OfferFinderBuild(const QString& databaseFile, const QString& affixFile, QObject* parent)
    : QObject(parent) {
    thread_ = QThread::create([this, databaseFile, affixFile] {
        QElapsedTimer timer;
        timer.start();
        try {
            result_ = OfferFinder::Build(databaseFile, affixFile, cancel_);
        } catch (...) {
            result_.reset(); // no offers, the search goes on without them
        }
        milliseconds_ = double(timer.nsecsElapsed()) / 1e6;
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
