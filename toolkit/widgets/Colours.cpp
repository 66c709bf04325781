#include "Colours.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <optional>
#include <set>

namespace tk {

QColor Resolve(const Colour& colour, const QPalette& palette) {
    return colour.system ? palette.color(QPalette::Active, colour.role) : QColor(colour.rgb);
}

double RelativeLuminance(const QColor& colour) {
    const auto linear = [](float channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
    return RelativeLuminance(palette.color(QPalette::Active, QPalette::WindowText)) >
           RelativeLuminance(palette.color(QPalette::Active, QPalette::Window));
}

QColor Blend(const QColor& colour, const QColor& ground, double coverage) {
    const QColor a = colour.toRgb(), b = ground.toRgb();
    const auto mix = [coverage](float x, float y) { return y + coverage * (x - y); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}

double StrokeContrast(const QColor& text, const QColor& ground) {
    return ContrastRatio(Blend(text, ground, kStrokeCoverage), ground);
}

namespace {

// `colour`, or the colour of its hue and saturation nearest to it in lightness whose `contrast` reaches
// `ratio`, looking towards black or white, whichever `contrast` rates higher; that extreme when none is.
template <class Contrast> QColor moveLightness(const QColor& colour, double ratio, Contrast contrast) {
    if (contrast(colour) >= ratio)
        return colour;
    const QColor white(255, 255, 255), black(0, 0, 0);
    const bool lighten = contrast(white) >= contrast(black);
    const QColor extreme = lighten ? white : black;
    if (contrast(extreme) < ratio)
        return extreme;
    float hue = 0, saturation = 0, lightness = 0;
    colour.toHsl().getHslF(&hue, &saturation, &lightness);
    if (hue < 0) // achromatic
        hue = 0;
    // Lightness moves every channel the same way, so the contrast grows monotonically towards the
    // extreme: `near` falls short, `far` reaches the ratio.
    float near = lightness, far = lighten ? 1.0f : 0.0f;
    QColor best = extreme;
    for (int step = 0; step < 24; ++step) {
        const float middle = (near + far) / 2;
        const QColor candidate(QColor::fromHslF(hue, saturation, middle).rgb()); // 8-bit, as drawn
        if (contrast(candidate) >= ratio) {
            far = middle;
            best = candidate;
        } else {
            near = middle;
        }
    }
    return best;
}

} // namespace

QColor ReadableText(const QColor& text, const QColor& ground, double ratio) {
    return moveLightness(text, ratio, [&](const QColor& t) { return StrokeContrast(t, ground); });
}

QColor ReadableGround(const QColor& ground, const QColor& text, double ratio) {
    return moveLightness(ground, ratio, [&](const QColor& g) { return StrokeContrast(text, g); });
}

namespace {

// What the layout stores for one widget. Every colouring is worked out again when the application's
// palette changes: Qt tells the application object at once, the windows only later through their
// event queues, and child widgets only of their parents' new palettes.
class Colouring : public QObject {
    Q_OBJECT
public:
    explicit Colouring(QWidget* widget) : QObject(widget), widget_(widget) {
        all().insert(this);
        watchTheApplication();
    }
    ~Colouring() override { all().erase(this); }

    // The colouring of `widget`, made on the first call.
    static Colouring& of(QWidget* widget) {
        if (auto* found = widget->findChild<Colouring*>(QString(), Qt::FindDirectChildrenOnly))
            return *found;
        return *new Colouring(widget);
    }

    std::optional<Colour> text, ground;
    bool selectionActive = false;

    void apply() const;

private:
    static std::set<Colouring*>& all() {
        static auto* colourings = new std::set<Colouring*>; // never destroyed: widgets may outlive statics
        return *colourings;
    }

    // Hears the application object's palette changes (it lives as long as the application object).
    class Watcher : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
                for (Colouring* c : all())
                    c->apply();
            return false;
        }
    };
    static void watchTheApplication() {
        static QPointer<Watcher> watcher;
        if (!watcher && QCoreApplication::instance()) {
            watcher = new Watcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
        }
    }

    // The background window texts of the widget are drawn on: the nearest stored one of the widget or
    // a parent, else the palette's window.
    QColor windowGround(const QPalette& system) const {
        for (QWidget* w = widget_; w; w = w->parentWidget())
            if (auto* c = w->findChild<Colouring*>(QString(), Qt::FindDirectChildrenOnly); c && c->ground)
                return Resolve(*c->ground, system);
        return QApplication::palette(widget_).color(QPalette::Active, QPalette::Window);
    }

    QWidget* widget_;
};

void Colouring::apply() const {
    const QPalette system = QApplication::palette();
    const QPalette own = QApplication::palette(widget_); // the theme's palette for this kind of widget
    const bool dark = IsDarkPalette(system);
    QPalette palette; // only the roles set below are the widget's own; the rest it inherits
    if (ground)
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Window, Resolve(*ground, system));
    const QColor window = windowGround(system);
    QColor activeHighlight;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        if (text) {
            const QColor stored = Resolve(*text, system);
            const auto on = [&](const QColor& background) { return dark ? ReadableText(stored, background) : stored; };
            palette.setColor(group, QPalette::WindowText, on(window));
            palette.setColor(group, QPalette::Text, on(own.color(group, QPalette::Base)));
            palette.setColor(group, QPalette::ButtonText, on(own.color(group, QPalette::Button)));
        }
        const QColor highlight = own.color(group, QPalette::Highlight);
        const QColor readable =
            dark ? ReadableGround(highlight, own.color(group, QPalette::HighlightedText)) : highlight;
        if (readable != highlight)
            palette.setColor(group, QPalette::Highlight, readable);
        if (group == QPalette::Active)
            activeHighlight = readable;
    }
    if (selectionActive) {
        palette.setColor(QPalette::Inactive, QPalette::Highlight, activeHighlight);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         own.color(QPalette::Active, QPalette::HighlightedText));
    }
    widget_->setPalette(palette);
}

} // namespace

void SetTextColour(QWidget* widget, const Colour& text) {
    Colouring& colouring = Colouring::of(widget);
    colouring.text = text;
    colouring.apply();
}

void SetGroundColour(QWidget* widget, const Colour& ground) {
    Colouring& colouring = Colouring::of(widget);
    colouring.ground = ground;
    colouring.apply();
}

void KeepSelectionActive(QWidget* widget) {
    Colouring& colouring = Colouring::of(widget);
    colouring.selectionActive = true;
    colouring.apply();
}

} // namespace tk

#include "Colours.moc"
