#pragma once
// Virtual-key codes: the numbers key events carry to handlers (Enter is 13).

#include <Qt>
#include <QtGlobal>

class QKeyEvent;

namespace tk {

enum VirtualKey : quint16 {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 0x70
};

// The virtual-key code of a key press: Latin letters and digits their upper-case ASCII code,
// Russian letters the code of the key that carries them on the standard Russian layout, the
// keypad's Enter is Enter; 0 for a key with no code.
quint16 VirtualKeyOf(const QKeyEvent& event);

// The modifiers of a key press as handlers see them: the keypad's flag (which only says where the
// key is) left out.
inline Qt::KeyboardModifiers ModifiersOf(Qt::KeyboardModifiers modifiers) {
    return modifiers & ~Qt::KeypadModifier;
}

} // namespace tk
