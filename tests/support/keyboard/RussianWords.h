#pragma once
// A small dictionary and the Russian words typed into it by the keyboard tests: every letter of the
// letter block that a foreign keyboard carries elsewhere (ё, х, ъ, ж, э, б, ю), capitals, the full
// stop key; each word with the headword the list shows for it.

#include "WindowFixture.h"

#include <vector>

namespace keyboard {

inline std::vector<windowtest::Volume> russianDictionary() {
    return {{"a", {{"аба", "Грубое сукно."}}},
            {"p2", {{"пример", "Образец."}, {"привет", "Приветствие."}, {"приветствие", "Слова привета."}}},
            {"p1", {{"поезд", "Состав."}, {"подъезд", "Вход в дом."}}},
            {"yo", {{"ёж", "Зверёк."}, {"ёжик", "Маленький ёж."}}},
            {"zh", {{"жёлтый", "Цвет."}, {"жёлудь", "Плод дуба."}}},
            {"h", {{"хвост", "Часть тела."}, {"хлеб", "Пища."}}},
            {"ee", {{"эра", "Эпоха."}, {"эхо", "Отзвук."}}},
            {"yu", {{"юг", "Сторона света."}, {"юбка", "Одежда."}}},
            {"shch", {{"щи", "Суп."}, {"щука", "Рыба."}}},
            {"k", {{"кит", "Зверь."}, {"ключ", "Отпирает замок."}}},
            {"t", {{"тот", "Местоимение."}, {"т.е.", "То есть."}}},
            {"s1", {{"стол", "Мебель."}, {"съезд", "Собрание."}}}};
}

struct Word {
    const char* what;     // what the word shows
    const char* word;     // typed
    const char* headword; // the first headword with that prefix, highlighted in the list
};

inline constexpr Word kRussianWords[] = {
    {"привет", "привет", "привет"},
    {"ъ on the key right of х", "подъезд", "подъезд"},
    {"ё left of 1, ж", "ёжик", "ёжик"},
    {"ж, ё, ь", "жёлудь", "жёлудь"},
    {"capital Х with Shift, б", "Хлеб", "хлеб"},
    {"э and х", "эхо", "эхо"},
    {"ю and б", "юбка", "юбка"},
    {"щ", "щука", "щука"},
    {"ч", "ключ", "ключ"},
    {"full stop key", "т.е.", "т.е."},
};

} // namespace keyboard
