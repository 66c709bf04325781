#include "VirtualKey.h"

#include "RussianLayout.h"

#include <QKeyEvent>

namespace tk {

namespace {

// The key that carries a Russian letter on the standard Russian layout, 0 for any other character.
quint16 russianKey(char16_t c) {
    for (const RussianKey& key : RussianKeys())
        if (key.letter && (key.lower == c || key.upper == c))
            return key.virtualKey;
    return 0;
}

} // namespace

quint16 VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<quint16>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint16>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<quint16>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    default:
        break;
    }
    const QString text = event.text();
    if (text.size() == 1)
        if (quint16 code = russianKey(text.at(0).unicode()))
            return code;
    if (key < 0x10000)
        if (quint16 code = russianKey(static_cast<char16_t>(QChar::toLower(static_cast<char32_t>(key)))))
            return code;
    return 0;
}

} // namespace tk
