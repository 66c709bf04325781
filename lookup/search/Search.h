#pragma once
// Search as you type: what the main window's handlers run for the search box and the grid.
//
// Every change of the search box's text picks the volume for the text, switches the data set to it
// when another volume is named, and moves to the first headword that begins with the text. Enter in
// the box and a click in the grid empty the box; the change that emptying raises stops at once, so
// the current row stays. Nothing here catches: a store error ends the step where it happens and goes
// to the caller (the main window's handler dispatcher, which shows it).

#include "Table.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace lookup {

// The key code of Enter as the search box's key-down handler receives it.
inline constexpr std::uint16_t kEnterKey = 13;

// The text the search looks up in the box's text: spaces, tabs and line breaks at either end left out,
// and what follows a line break inside it (pasted text) too.
QString SearchText(QStringView boxText);

// What a change of the box's text came to.
enum class SearchOutcome {
    Empty,       // nothing to look up: the volume and the current row stay
    Found,       // a headword begins with the text as typed: it is current
    FoundWithYo, // none does, but one does with е in the text read as ё («семг» → «сёмга»): it is current
    Miss,        // none does either way: the current row stays where the locate left it
    Undecided    // a one-letter П or С, whose volume the next letter tells: no miss whatever the locate found
};

// The change handler's steps, in order, for the box's text `boxText`, whose search text (SearchText)
// is `typedText` below:
//  1. the text in Windows-1251, lower-cased by the code page's rules;
//  2. empty: stop, the volume and the current row stay;
//  3. the volume for that text (VolumeNameFor; one character: the second letter is the sentinel);
//  4. a volume V: when the data set's stored volume name differs from V (exact, case-sensitive) or
//     the data set is closed, close the data set, name it V and open it; otherwise Refresh (the
//     data set follows the file when it changed);
//  5. locate `typedText` (not lower-cased) in the field "ogl", partial key and any case; a miss leaves
//     the current row where it is;
//  6. on a miss, each way of reading the text's е after its first letter as ё (the first four of them)
//     is located too, and the one that comes first in the volume becomes current (FoundWithYo).
// Step 5 runs whether or not step 3 gave a volume. The data set's listeners are told once, after
// the steps, of the state they end in (DisableControls, EnableControls), also when a step throws,
// before the error goes on. Throws StoreError from close, open or locate;
// after a failed open the data set stays closed under the name V, and the next text of a volume
// tries to open it again (the dictionary file may have appeared or been mended since); a text of
// no volume fails in the locate with the closed-data-set error.
SearchOutcome SearchTextChanged(const QString& boxText, TADOTable& table);

// Moves to the first headword of the next volume that has any (`direction` 1) or to the last of the
// previous one (-1), in the order of kVolumeNames, skipping volumes the file lacks or that are empty;
// false, and nothing changes, when there is none. Throws StoreError from an open that fails otherwise.
bool StepAcrossVolumes(TADOTable& table, int direction);

// True when a key-down of `key` in the search box empties the box: Enter (13). A click in the
// headword grid always empties the box; the row it made current stays current.
bool KeyEmptiesSearchBox(std::uint16_t key);

} // namespace lookup
