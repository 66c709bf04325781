// The windows' texts on light and dark palettes, measured in the rendered pixels: the main window and
// the About window are built under one palette, switched to another while they are open, and drawn;
// in every text's box the background is the box's most common colour and the text is every other
// pixel. On a light palette the texts show exactly their stored colours; on a dark one each reaches the
// WCAG AA contrast against what it is drawn on, the teal ones still teal.

#include "Colours.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("Dazediv Izovoruviz");
const QColor kTeal(0, 128, 128);

// The colours of a desktop theme, as the platform theme hands them to Qt (every colour group alike).
struct Scheme {
    const char* name;
    QColor window, windowText, base, text, button, buttonText, highlight, highlightedText;
};

// Adwaita and Adwaita:dark as qt6-gtk-platformtheme gives them; Breeze Dark's colours (a dark scheme
// with another colour per ground and a light highlight); and black grounds, on which the stored teal
// falls just short (4.4:1).
const Scheme kSchemes[] = {
    {"Adwaita", "#efefef", "#000000", "#ffffff", "#000000", "#efefef", "#000000", "#308cc6", "#ffffff"},
    {"Adwaita:dark", "#323232", "#f0f0f0", "#242424", "#f0f0f0", "#323232", "#f0f0f0", "#308cc6", "#f0f0f0"},
    {"Breeze Dark", "#2a2e32", "#fcfcfc", "#1b1e20", "#fcfcfc", "#31363b", "#fcfcfc", "#3daee9", "#fcfcfc"},
    {"black", "#000000", "#ffffff", "#000000", "#ffffff", "#000000", "#ffffff", "#1c5ea8", "#ffffff"},
};

QPalette paletteOf(const QString& name) {
    for (const Scheme& s : kSchemes)
        if (name == QLatin1String(s.name)) {
            QPalette p(s.button, s.window); // the bevel shades from the button face
            const std::pair<QPalette::ColorRole, QColor> roles[] = {{QPalette::WindowText, s.windowText},
                                                                    {QPalette::Base, s.base},
                                                                    {QPalette::Text, s.text},
                                                                    {QPalette::ButtonText, s.buttonText},
                                                                    {QPalette::Highlight, s.highlight},
                                                                    {QPalette::HighlightedText, s.highlightedText}};
            for (const auto& [role, colour] : roles)
                p.setColor(role, colour);
            return p;
        }
    qFatal("no scheme %s", qPrintable(name));
}

// How far `pixel` lies from `background` towards `colour` (0 to 1) when it is a blend of the two, as
// the edges of anti-aliased glyphs are; -1 when it is no such blend.
double blendOf(const QColor& pixel, const QColor& background, const QColor& colour) {
    const int p[] = {pixel.red(), pixel.green(), pixel.blue()};
    const int b[] = {background.red(), background.green(), background.blue()};
    const int c[] = {colour.red(), colour.green(), colour.blue()};
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (qAbs(c[i] - b[i]) > qAbs(c[widest] - b[widest]))
            widest = i;
    if (c[widest] == b[widest])
        return -1;
    const double share = double(p[widest] - b[widest]) / (c[widest] - b[widest]);
    for (int i = 0; i < 3; ++i)
        if (qAbs(b[i] + share * (c[i] - b[i]) - p[i]) > 4)
            return -1;
    return share > 1.01 ? -1 : share;
}

// What one text's box shows: its background (the most common colour), how many pixels differ from it,
// of those the one of the highest contrast with it, and whether every one of them is a blend of the
// background and `stored`, the farthest of them at least 85 % of the way (the strongest pixels of the
// thinnest glyph here, the 11-pixel regular "?", are 90 % text).
struct Measured {
    QColor background, text;
    int textPixels = 0;
    double contrast = 1;
    bool drawnInStored = true;
};

Measured measure(const QImage& shot, const QRect& box, const QColor& stored) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    Measured m;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            m.background = QColor(it.key());
        }
    double farthest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour(it.key());
        if (colour == m.background)
            continue;
        m.textPixels += it.value();
        const double contrast = tk::ContrastRatio(colour, m.background);
        if (contrast > m.contrast) {
            m.contrast = contrast;
            m.text = colour;
        }
        const double share = blendOf(colour, m.background, stored);
        m.drawnInStored = m.drawnInStored && share >= 0;
        farthest = std::max(farthest, share);
    }
    m.drawnInStored = m.drawnInStored && farthest >= 0.85;
    return m;
}

// One text to measure: its box in its window, and the colour its layout stores for it.
struct Text {
    QString name;
    QWidget* window;
    QRect box;
    QColor stored;
    bool teal;
};

QRect boxOf(QWidget* window, QWidget* widget, QRect inside) {
    return QRect(widget->mapTo(window, inside.topLeft()), inside.size());
}

} // namespace

class PalettesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QPalette original_;
    std::unique_ptr<windowtest::TestApplication> app_;

    // Every text of both windows, the main one showing "абажур" found by typing "абаж".
    QList<Text> texts() const {
        const QColor windowText = QApplication::palette().color(QPalette::WindowText);
        QList<Text> list;
        for (tk::TLabel* label : {Form1->Label2, Form1->Label3, Form1->Label4, Form1->Label5})
            list << Text{label->text(), Form1, label->geometry(), kTeal, true};
        list << Text{"Label1 «Поиск:»", Form1, Form1->Label1->geometry(), windowText, false};
        list << Text{"search box", Form1, Form1->EFam->geometry().adjusted(3, 3, -3, -3), kTeal, true};
        QWidget* memo = Form1->DBMemo1->viewport();
        list << Text{"entry memo", Form1, boxOf(Form1, memo, memo->rect()), kTeal, true};
        tk::TDBGridEh* grid = Form1->DBGridEh1;
        const QRect view = grid->viewport()->rect();
        const int row = grid->currentIndex().row();
        list << Text{"highlighted row", Form1,
                     boxOf(Form1, grid->viewport(), grid->visualRect(grid->model()->index(row, 0)) & view),
                     QApplication::palette().color(QPalette::HighlightedText), false};
        list << Text{"row after it", Form1,
                     boxOf(Form1, grid->viewport(), grid->visualRect(grid->model()->index(row + 1, 0)) & view), kTeal,
                     true};
        list << Text{"\"?\" button", Form1, Form1->Button1->geometry().adjusted(2, 2, -2, -2), QColor(0, 0, 0), false};
        list << Text{"About: web link", Form2, Form2->Label1->geometry(), kTeal, true};
        list << Text{"About: e-mail link", Form2, Form2->Label5->geometry(), kTeal, true};
        for (QWidget* label : {static_cast<QWidget*>(Form2->Label2), static_cast<QWidget*>(Form2->Label3),
                               static_cast<QWidget*>(Form2->Label4), static_cast<QWidget*>(Form2->StaticText1)})
            list << Text{"About: " + label->objectName(), Form2, label->geometry(), windowText, false};
        return list;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        windowtest::writeDictionary(dir_.filePath("db1.mdb"), {{"a",
                                                                {{"аба", "Грубое сукно."},
                                                                 {"абажур", "Колпак для лампы."},
                                                                 {"абак", "Счётная доска."},
                                                                 {"Абрикос", "Фруктовое дерево."},
                                                                 {"ад", "Преисподняя."}}}});
        QVERIFY(QDir::setCurrent(dir_.path()));
        original_ = QApplication::palette();
    }
    void cleanup() {
        app_.reset();
        Form1 = nullptr;
        Form2 = nullptr;
        QApplication::setPalette(original_);
    }

    void contrastRatio_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white, the most there is") << QColor("#000") << QColor("#fff") << 21.0;
        QTest::newRow("a colour on itself") << kTeal << kTeal << 1.0;
        QTest::newRow("grey 767676 on white just passes") << QColor("#767676") << QColor("#fff") << 4.54;
        QTest::newRow("grey 777777 on white just fails") << QColor("#777777") << QColor("#fff") << 4.48;
        QTest::newRow("teal on white") << kTeal << QColor("#fff") << 4.77;
        QTest::newRow("teal on Adwaita:dark's base, either way round") << QColor("#242424") << kTeal << 3.25;
    }
    void contrastRatio() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(tk::ContrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(tk::ContrastRatio(a, b))));
    }

    // A colour moved to read keeps its hue and saturation, moves away from what it is read against,
    // and only just far enough; one that reads stays.
    void readable_data() {
        QTest::addColumn<bool>("text"); // the text moves; else the ground under it
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("other");
        QTest::addColumn<bool>("kept");
        QTest::newRow("teal on a dark base is lightened") << true << kTeal << QColor("#242424") << false;
        QTest::newRow("teal on black is lightened a little") << true << kTeal << QColor("#000000") << false;
        QTest::newRow("black on a dark button face turns grey")
            << true << QColor("#000000") << QColor("#323232") << false;
        QTest::newRow("light text on a mid blue is darkened")
            << true << QColor("#f0f0f0") << QColor("#308cc6") << false;
        QTest::newRow("light text on a dark ground is kept") << true << QColor("#f0f0f0") << QColor("#242424") << true;
        QTest::newRow("a mid blue highlight under light text is darkened")
            << false << QColor("#308cc6") << QColor("#f0f0f0") << false;
        QTest::newRow("a dark highlight under light text is kept")
            << false << QColor("#1c5ea8") << QColor("#ffffff") << true;
    }
    void readable() {
        QFETCH(bool, text);
        QFETCH(QColor, colour);
        QFETCH(QColor, other);
        QFETCH(bool, kept);
        const QColor result = text ? tk::ReadableText(colour, other) : tk::ReadableGround(colour, other);
        const double contrast = text ? tk::StrokeContrast(result, other) : tk::StrokeContrast(other, result);
        const QString seen = QStringLiteral("%1, %2:1 in the strokes").arg(result.name()).arg(contrast);
        QVERIFY2(contrast >= tk::kMinimumContrast, qPrintable(seen));
        if (kept) {
            QCOMPARE(result, colour);
            return;
        }
        QVERIFY2(contrast < tk::kMinimumContrast + 0.1, qPrintable(seen));        // just enough
        QVERIFY2(qAbs(result.hslHue() - colour.hslHue()) <= 2, qPrintable(seen)); // 8-bit rounding
        if (colour.hslSaturation() > 0)
            QVERIFY2(qAbs(result.hslSaturation() - colour.hslSaturation()) <= 3, qPrintable(seen));
        // lighter against a dark colour, darker against one light enough that black contrasts more
        const bool lighter = tk::RelativeLuminance(result) > tk::RelativeLuminance(colour);
        QCOMPARE(lighter, tk::RelativeLuminance(other) < 0.18);
    }

    void isDarkPalette() {
        QVERIFY(!tk::IsDarkPalette(paletteOf("Adwaita")));
        for (const char* dark : {"Adwaita:dark", "Breeze Dark", "black"})
            QVERIFY2(tk::IsDarkPalette(paletteOf(dark)), dark);
    }

    void textsOnThePalette_data() {
        QTest::addColumn<QString>("built"); // the palette the windows are built under
        QTest::addColumn<QString>("drawn"); // the palette they are drawn under
        for (const Scheme& s : kSchemes)
            QTest::newRow(s.name) << s.name << s.name;
        QTest::newRow("switched from Adwaita to Adwaita:dark while open") << "Adwaita"
                                                                          << "Adwaita:dark";
        QTest::newRow("switched from Breeze Dark to Adwaita:dark while open") << "Breeze Dark"
                                                                              << "Adwaita:dark";
        QTest::newRow("switched from Adwaita:dark back to Adwaita while open") << "Adwaita:dark"
                                                                               << "Adwaita";
    }
    void textsOnThePalette() {
        QFETCH(QString, built);
        QFETCH(QString, drawn);
        app_ = std::make_unique<windowtest::TestApplication>(kTitle);
        QApplication::setPalette(paletteOf(built));
        app_->application.CreateForm(Form1);
        QVERIFY(windowtest::showAndActivate(Form1));
        windowtest::typeText(Form1->EFam, QStringLiteral("абаж"));
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(Form2 && QTest::qWaitForWindowExposed(Form2));
        // The main window active, with no caret or focus frame among the texts.
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QTRY_VERIFY(!QApplication::focusWidget());
        if (drawn != built) {
            const QPalette palette = paletteOf(drawn);
            QApplication::setPalette(palette);
            // The windows hear of the change through their event queues.
            const QColor face = palette.color(QPalette::Button);
            QTRY_COMPARE(Form1->palette().color(QPalette::Window), face);
            QTRY_COMPARE(Form2->palette().color(QPalette::Window), face);
        }
        QCOMPARE(app_->errors.texts, QStringList());
        QCOMPARE(Form1->DBGridEh1->currentIndex().data().toString(), QStringLiteral("абажур"));

        const bool dark = tk::IsDarkPalette(paletteOf(drawn));
        const QImage main = Form1->grab().toImage(), about = Form2->grab().toImage();
        // For a person to look at.
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z]+"), "-");
        main.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/palette-%1-main.png").arg(tag));
        about.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/palette-%1-about.png").arg(tag));
        for (const Text& t : texts()) {
            const Measured m = measure(t.window == Form1 ? main : about, t.box, t.stored);
            const QString seen = QStringLiteral("%1: %2 on %3, %4:1 over %5 pixels")
                                     .arg(t.name, m.text.name(), m.background.name())
                                     .arg(m.contrast, 0, 'f', 2)
                                     .arg(m.textPixels);
            QVERIFY2(m.textPixels >= 8, qPrintable(seen));
            if (!dark) {
                QVERIFY2(m.drawnInStored, qPrintable(seen + ", not in the stored " + t.stored.name()));
                continue;
            }
            QVERIFY2(m.contrast >= tk::kMinimumContrast, qPrintable(seen));
            if (t.teal)
                QVERIFY2(m.text.hslHue() == 180 && m.contrast < 7, qPrintable(seen + ": no longer a teal"));
        }
    }

    // A text the dictionary does not have: the box draws it in the miss colour, which reaches the
    // WCAG AA contrast on every palette (stored exactly on a light one, moved on a dark one) and stays
    // a red; a found text goes back to the teal.
    void missOnThePalette_data() {
        QTest::addColumn<QString>("scheme");
        for (const Scheme& s : kSchemes)
            QTest::newRow(s.name) << s.name;
    }
    void missOnThePalette() {
        QFETCH(QString, scheme);
        app_ = std::make_unique<windowtest::TestApplication>(kTitle);
        QApplication::setPalette(paletteOf(scheme));
        app_->application.CreateForm(Form1);
        QVERIFY(windowtest::showAndActivate(Form1));
        windowtest::typeText(Form1->EFam, QStringLiteral("абвгд"));
        QCOMPARE(Form1->EFam->accessibleDescription(), QString::fromUtf8(kNotInDictionary));
        Form1->EFam->clearFocus(); // no caret among the text's pixels
        const QRect box = Form1->EFam->geometry().adjusted(3, 3, -3, -3);
        const QColor stored = tk::Resolve(kMissColour, QApplication::palette());
        const Measured miss = measure(Form1->grab().toImage(), box, stored);
        const QString seen = QStringLiteral("%1 on %2, %3:1 over %4 pixels")
                                 .arg(miss.text.name(), miss.background.name())
                                 .arg(miss.contrast, 0, 'f', 2)
                                 .arg(miss.textPixels);
        QVERIFY2(miss.textPixels >= 8, qPrintable(seen));
        QVERIFY2(miss.contrast >= tk::kMinimumContrast, qPrintable(seen));
        const int hue = miss.text.hslHue();
        QVERIFY2(hue <= 10 || hue >= 350, qPrintable(seen + ": not a red"));
        if (!tk::IsDarkPalette(paletteOf(scheme)))
            QVERIFY2(miss.drawnInStored, qPrintable(seen + ", not in the stored " + stored.name()));
        QVERIFY2(tk::StrokeContrast(stored, QColor(Qt::white)) >= tk::kMinimumContrast, "the stored red on white");

        windowtest::typeText(Form1->EFam, QStringLiteral("\b\b\b\bд"));
        QCOMPARE(Form1->EFam->text(), QStringLiteral("ад"));
        QVERIFY(Form1->EFam->accessibleDescription() != QString::fromUtf8(kNotInDictionary));
        const Measured found = measure(Form1->grab().toImage(), box, kTeal);
        QVERIFY2(found.text.hslHue() == 180 || found.text.hslHue() == -1, qPrintable(found.text.name()));
    }
};

QTEST_MAIN(PalettesTest)
#include "test_palettes.moc"
