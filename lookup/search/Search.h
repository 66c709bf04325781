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

#include <cstdint>

namespace lookup {

// The key code of Enter as the search box's key-down handler receives it.
inline constexpr std::uint16_t kEnterKey = 13;

// The change handler's steps, in order, for the box's text `typedText` (as typed):
//  1. the text in Windows-1251, lower-cased by the code page's rules;
//  2. empty: stop, the volume and the current row stay;
//  3. the volume for that text (VolumeNameFor; one character: the second letter is the sentinel);
//  4. a volume V: when the data set's stored volume name differs from V (exact, case-sensitive) or
//     the data set is closed, close the data set, name it V and open it; otherwise Refresh (the
//     data set follows the file when it changed);
//  5. locate `typedText` (not lower-cased) in the field "ogl", partial key and any case; the result
//     is not used, a miss leaves the current row where it is.
// Step 5 runs whether or not step 3 gave a volume. The data set's listeners are told once, after
// the steps, of the state they end in (DisableControls, EnableControls), also when a step throws,
// before the error goes on. Throws StoreError from close, open or locate;
// after a failed open the data set stays closed under the name V, and the next text of a volume
// tries to open it again (the dictionary file may have appeared or been mended since); a text of
// no volume fails in the locate with the closed-data-set error.
void SearchTextChanged(const QString& typedText, TADOTable& table);

// True when a key-down of `key` in the search box empties the box: Enter (13). A click in the
// headword grid always empties the box; the row it made current stays current.
bool KeyEmptiesSearchBox(std::uint16_t key);

} // namespace lookup
