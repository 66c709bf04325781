#pragma once
// The dictionary forms of Russian words, from the system's Hunspell dictionary (Debian's hunspell-ru).
//
// «домами» → «дом», «писал» → «писать». The dictionary is read once, when loaded (some 40 ms, 16.5 MiB
// for Debian's ru_RU); a word is then answered in microseconds. Not for use from two threads at once.

#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;

namespace lookup {

class Morphology {
public:
    // The Russian dictionary of the system: /usr/share/hunspell/ru_RU.aff and .dic.
    static QString SystemDictionary();

    // Loads the Hunspell dictionary `affixFile` with the .dic of the same name beside it; nullptr when
    // either file is missing or unreadable.
    static std::unique_ptr<Morphology> Load(const QString& affixFile);
    ~Morphology();

    // The dictionary forms of `word` (any case) in lower case, the word itself left out; empty for a
    // word the dictionary does not know.
    QStringList Stems(const QString& word) const;

private:
    Morphology(std::unique_ptr<Hunspell> hunspell, bool utf8);
    std::unique_ptr<Hunspell> hunspell_;
    bool utf8_;
};

} // namespace lookup
