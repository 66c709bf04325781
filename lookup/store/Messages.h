#pragma once
// How the store's messages name things (internal to the store): every name in «», and a volume by
// the letters a user types to reach it, never by its name in the file.

#include "StoreError.h"

#include <QString>

#include <new>

namespace lookup::detail {

// `s` in Russian quotes: «s».
QString quoted(const QString& s);

// What follows "том" (or "тома", "тому") in a message about `volume`: "на букву «К»" for a volume
// of one initial letter, "«ПА–ПН»" for a volume of П or С the second letter divides, the quoted
// name for a name that is no volume of the dictionary.
QString volumeLetters(const QString& volume);

// A FileDamaged error: «Файл базы данных «file» повреждён: what.»
StoreError damaged(const QString& file, const QString& what);

// An OutOfMemory error: the memory for `what` (genitive) of `file` could not be had.
StoreError outOfMemory(const QString& file, const QString& what);

// Runs `f`: an allocation that fails in it becomes outOfMemory(file, what), so that the error box
// says what the memory was for, never just "std::bad_alloc".
template <class F> decltype(auto) guardingMemory(const QString& file, const char* what, F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw outOfMemory(file, QString::fromUtf8(what));
    }
}

} // namespace lookup::detail
