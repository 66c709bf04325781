#pragma once
// The standard Russian keyboard layout (ЙЦУКЕН) by key position, for typing Russian where the
// desktop cannot switch its own layout to Russian.
//
// A key is named by its native scan code, the number X11 and Wayland both report for a physical
// key (the Linux input code + 8), so every keyboard (QWERTY, QWERTZ, AZERTY, Dvorak) gives the
// same Russian letters. The table covers the letter block: the 33 letters and the full stop/comma
// key; the digit row, space and the keys around the block keep what the desktop's layout gives.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

class QKeyEvent;

namespace tk {

struct RussianKey {
    quint32 scanCode;   // native scan code of the physical key
    quint16 virtualKey; // Windows virtual-key code of that key (VK_OEM_* for the punctuation keys)
    char16_t lower;     // what the key types
    char16_t upper;     // with Shift (and, for a letter, with Caps Lock)
    bool letter;        // Caps Lock gives the capital
};

// One row per key, in keyboard order: the key left of 1, then the three letter rows left to right.
std::span<const RussianKey> RussianKeys();

// What a key press types on the Russian layout.
struct RussianKeyPress {
    int key;      // the Qt key code of the character (an upper-case letter's code point, Qt::Key_Comma, ...)
    QString text; // the character
};

// The Russian character of the key press `event`, or nothing when the key stays as the desktop's
// layout gives it. Only key presses of a key in the table are changed, and only when they type a
// character that is not Cyrillic (a Latin letter, a punctuation mark) or are a dead key: a key
// press that already types a Cyrillic letter (a Russian or other Cyrillic layout the user chose)
// stays. Key presses with Ctrl, Alt or Meta stay (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+Z, menu keys).
//
// The capital: for a letter, when the desktop's layout typed a capital (it has applied Shift and
// Caps Lock), else Shift xor Caps Lock (from the native modifiers, the X11 and xkbcommon Lock bit);
// for the full stop/comma key, Shift only.
std::optional<RussianKeyPress> TypeAsRussian(const QKeyEvent& event);

} // namespace tk
