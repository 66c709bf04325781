#pragma once
// What the desktop typing tests share: physical keys pressed on the X server whose keyboard the main
// window gets (the test server, or the one weston is nested in), and the words of
// tests/support/keyboard/RussianWords.h typed into the main window Form1 and read back.

#include "RussianKeyboard.h"
#include "RussianWords.h"
#include "Unit1.h"
#include "WindowFixture.h"
#include "XProbe.h"

#include <QTest>

namespace typing {

// Presses the keys that type `word` on the Russian layout, Shift where it takes Shift.
inline void typeKeys(Display* keyboard, const QString& word) {
    const QList<keyboard::KeyPress> keys = keyboard::keysOf(word);
    QVERIFY2(!keys.isEmpty(), qPrintable(word + " is not on the Russian layout"));
    for (const keyboard::KeyPress& key : keys)
        xprobe::pressKeyCode(keyboard, key.keyCode, key.shift ? xprobe::Shift : xprobe::NoModifier);
}

// Ctrl and the key that carries the Latin `letter` in the keymap, as the user finds Ctrl+A and Ctrl+V
// (on AZERTY another key than on QWERTY).
inline void pressControl(Display* keyboard, const char* letter) {
    const int keyCode = xprobe::keyCodeOf(keyboard, letter);
    QVERIFY2(keyCode, letter);
    xprobe::pressKeyCode(keyboard, keyCode, xprobe::Control);
}

// Each word typed by its keys after Ctrl+A (so it replaces the one before, and Ctrl chords are seen to
// stay chords) gives that word in the box and its headword in the list.
inline void typeWords(Display* keyboard) {
    for (const keyboard::Word& w : keyboard::kRussianWords) {
        const QString word = QString::fromUtf8(w.word);
        pressControl(keyboard, "a");
        typeKeys(keyboard, word);
        QTRY_COMPARE(Form1->EFam->text(), word);
        QCOMPARE(windowtest::highlighted(Form1->DBGridEh1), QString::fromUtf8(w.headword));
    }
}

} // namespace typing
