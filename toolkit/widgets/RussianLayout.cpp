#include "RussianLayout.h"

#include <QKeyEvent>

#include <algorithm>

namespace tk {

namespace {

constexpr RussianKey kKeys[] = {
    {49, 0xC0, u'ё', u'Ё', true},  {24, 'Q', u'й', u'Й', true},  {25, 'W', u'ц', u'Ц', true},
    {26, 'E', u'у', u'У', true},   {27, 'R', u'к', u'К', true},  {28, 'T', u'е', u'Е', true},
    {29, 'Y', u'н', u'Н', true},   {30, 'U', u'г', u'Г', true},  {31, 'I', u'ш', u'Ш', true},
    {32, 'O', u'щ', u'Щ', true},   {33, 'P', u'з', u'З', true},  {34, 0xDB, u'х', u'Х', true},
    {35, 0xDD, u'ъ', u'Ъ', true},  {38, 'A', u'ф', u'Ф', true},  {39, 'S', u'ы', u'Ы', true},
    {40, 'D', u'в', u'В', true},   {41, 'F', u'а', u'А', true},  {42, 'G', u'п', u'П', true},
    {43, 'H', u'р', u'Р', true},   {44, 'J', u'о', u'О', true},  {45, 'K', u'л', u'Л', true},
    {46, 'L', u'д', u'Д', true},   {47, 0xBA, u'ж', u'Ж', true}, {48, 0xDE, u'э', u'Э', true},
    {52, 'Z', u'я', u'Я', true},   {53, 'X', u'ч', u'Ч', true},  {54, 'C', u'с', u'С', true},
    {55, 'V', u'м', u'М', true},   {56, 'B', u'и', u'И', true},  {57, 'N', u'т', u'Т', true},
    {58, 'M', u'ь', u'Ь', true},   {59, 0xBC, u'б', u'Б', true}, {60, 0xBE, u'ю', u'Ю', true},
    {61, 0xBF, u'.', u',', false},
};

// The Lock modifier: bit 1 both of X11's core key state and of xkbcommon's modifier mask (Wayland).
constexpr quint32 kCapsLockBit = 0x2;

bool isCyrillic(QChar c) {
    return c.script() == QChar::Script_Cyrillic;
}

bool isDeadKey(int key) {
    return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
}

} // namespace

std::span<const RussianKey> RussianKeys() {
    return kKeys;
}

std::optional<RussianKeyPress> TypeAsRussian(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const auto row = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const RussianKey& k) { return k.scanCode == event.nativeScanCode(); });
    if (row == std::end(kKeys))
        return std::nullopt;
    const QString text = event.text();
    const bool typesCharacter = !text.isEmpty() && text.at(0).isPrint();
    if (!typesCharacter && !isDeadKey(event.key()))
        return std::nullopt;
    if (typesCharacter && isCyrillic(text.at(0)))
        return std::nullopt;

    const bool shift = event.modifiers() & Qt::ShiftModifier;
    bool capital = shift;
    if (row->letter) {
        const QChar typed = typesCharacter ? text.at(0) : QChar();
        if (typed.isUpper() || typed.isLower())
            capital = typed.isUpper();
        else
            capital = shift != bool(event.nativeModifiers() & kCapsLockBit);
    }
    const QChar c(capital ? row->upper : row->lower);
    return RussianKeyPress{static_cast<int>(c.toUpper().unicode()), QString(c)};
}

} // namespace tk
