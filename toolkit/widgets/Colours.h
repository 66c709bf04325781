#pragma once
// The layouts' colours on the desktop's palette.
//
// A layout stores the colours of its texts and backgrounds: fixed RGB values (the teal of the titles)
// or roles of the system palette (window text, button face). On a light palette they are drawn exactly
// as stored. On a dark one (its window text lighter than its window, as dark desktop themes give) a
// stored dark text would all but vanish on the dark backgrounds, so there every text a coloured widget
// draws has at least kMinimumContrast in its strokes against what it is drawn on: window text against
// the form's background, text against the base (edits, the memo, the list), button text against the
// button face, and the selection's text (the list's highlighted row, selected text) against the
// highlight. A text colour that falls short keeps its hue and saturation and moves in lightness just
// far enough; the selection keeps the theme's highlighted-text colour and moves the highlight instead.
//
// A coloured widget follows a change of the application's palette while the program runs (a desktop
// switching its theme): its colours are worked out again from the new palette and the stored ones.

#include <QColor>
#include <QPalette>
#include <QRgb>

class QWidget;

namespace tk {

// A colour: either a fixed RGB value or a colour of the system palette.
struct Colour {
    bool system = true;
    QPalette::ColorRole role = QPalette::WindowText;
    QRgb rgb = 0;
};
constexpr Colour Rgb(int r, int g, int b) {
    return {false, QPalette::NoRole, qRgb(r, g, b)};
}
constexpr Colour SystemColour(QPalette::ColorRole role) {
    return {true, role, 0};
}
inline constexpr Colour kTeal = Rgb(0, 128, 128);
inline constexpr Colour kBlack = Rgb(0, 0, 0);
inline constexpr Colour kWindowText = SystemColour(QPalette::WindowText);
inline constexpr Colour kButtonFace = SystemColour(QPalette::Button);

// The stored colour itself, or the palette's colour of its role (active group).
QColor Resolve(const Colour& colour, const QPalette& palette);

// The contrast texts reach on a dark palette: WCAG 2's level AA for ordinary text.
inline constexpr double kMinimumContrast = 4.5;

// WCAG 2's relative luminance of an sRGB colour: 0 for black, 1 for white; alpha is ignored.
double RelativeLuminance(const QColor& colour);
// WCAG 2's contrast ratio of two colours, (L1 + 0.05) / (L2 + 0.05) with L1 the lighter: 1 to 21, the
// same either way round.
double ContrastRatio(const QColor& a, const QColor& b);

// Whether `palette` is dark: its window text (active group) is lighter than its window.
bool IsDarkPalette(const QPalette& palette);

// How much of a pixel the strongest parts of a glyph's strokes cover: vertical stems snap to whole
// pixels, but the curves and thin strokes of small regular text (the "?" at 11 pixels) reach only
// about nine tenths, so they show a blend of the text and the ground.
inline constexpr double kStrokeCoverage = 0.85;

// The colour `coverage` of the way from `ground` to `colour`, as anti-aliased text blends them.
QColor Blend(const QColor& colour, const QColor& ground, double coverage);
// The contrast text of colour `text` shows on `ground` in its strokes: Blend(text, ground,
// kStrokeCoverage) against `ground`.
double StrokeContrast(const QColor& text, const QColor& ground);

// `text` when its stroke contrast on `ground` reaches `ratio`. Otherwise the colour of the same hue and
// saturation whose lightness is moved towards black or white, whichever gives the more contrast on
// `ground`, just far enough to reach `ratio` with its 8-bit channels (as it is drawn); when even that
// extreme falls short (a ground of middle lightness), the extreme.
QColor ReadableText(const QColor& text, const QColor& ground, double ratio = kMinimumContrast);
// Likewise the ground: `ground` itself, or moved in lightness just far enough that `text` on it
// reaches `ratio` in its strokes (the selection's highlight under the theme's highlighted text).
QColor ReadableGround(const QColor& ground, const QColor& text, double ratio = kMinimumContrast);

// Colours `widget` with the stored text colour `text`: its window text, text and button text (active
// and inactive groups), readable on a dark palette as above (ReadableText against each role's ground).
// Replaces an earlier text colour.
void SetTextColour(QWidget* widget, const Colour& text);
// Colours `widget`'s background (the window role, every group) with the stored `ground`; it is also
// the background that window texts of the widget and of its children are read against. Replaces an
// earlier background.
void SetGroundColour(QWidget* widget, const Colour& ground);
// Keeps the widget's selection in its active colours while the widget has no focus (a list whose
// current row stays highlighted while the user types elsewhere).
void KeepSelectionActive(QWidget* widget);

} // namespace tk
