// What the windows draw their text with on a desktop that has only the fonts the package depends on
// (run under with-package-fonts.sh, offscreen): the main window with the sample dictionary, the About
// window and the error box. Every text is drawn in a proportional face the package brings (Arial and
// MS Sans Serif become Liberation Sans, Qt's own default face DejaVu Sans; fontconfig would otherwise
// hand out Liberation Mono), and that face holds every character of the text shown, so nothing falls
// back to another font.
//
// DAZEDIV_SAMPLE_DIR comes from the build: the folder of the sample db1.mdb.

#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

// The text `widget` shows (for the search box: every letter a user may type into it).
QString shownText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (!Qt::mightBeRichText(label->text()))
            return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (qobject_cast<QLineEdit*>(widget))
        return QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ-");
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        return memo->toPlainText();
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        QString cells;
        for (int row = 0; view->model() && row < view->model()->rowCount() && row < 100; ++row)
            cells += view->model()->index(row, 0).data().toString();
        return cells;
    }
    return {};
}

// The face a layout's family is to be drawn in: Arial's metric twin for Arial and MS Sans Serif.
QString intendedFace(const QVariant& layoutFamily) {
    const QString family = layoutFamily.toString();
    return family == QLatin1String("Arial") || family == QLatin1String("MS Sans Serif")
               ? QStringLiteral("Liberation Sans")
               : QStringLiteral("DejaVu Sans");
}

// Empty when `font` is the proportional face `face` and holds each character of `text`; otherwise
// what is wrong.
QString faceProblem(const QString& name, const QFont& font, const QString& face, const QString& text) {
    const QFontInfo info(font);
    if (info.family() != face)
        return QStringLiteral("%1: drawn in %2, not %3").arg(name, info.family(), face);
    if (info.fixedPitch())
        return QStringLiteral("%1: %2 is a fixed-pitch face").arg(name, info.family());
    QFont exact(info.family());
    exact.setPixelSize(info.pixelSize());
    exact.setBold(info.bold());
    const QFontMetrics metrics(exact);
    for (const char32_t c : text.toUcs4())
        if (c > U' ' && !metrics.inFontUcs4(c))
            return QStringLiteral("%1: %2 has no «%3»").arg(name, info.family(), QString::fromUcs4(&c, 1));
    return {};
}

QString windowProblem(QWidget* window) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    const QString windowName = QString::fromLatin1(window->metaObject()->className());
    int texts = 0;
    for (QWidget* widget : widgets) {
        const QString text = shownText(widget);
        if (text.isEmpty())
            continue;
        ++texts;
        const QString name = windowName + QLatin1Char('.') + widget->objectName();
        const QVariant own = widget->property("layoutFamily");
        const QString face = intendedFace(own.isValid() ? own : window->property("layoutFamily"));
        if (const QString problem = faceProblem(name, widget->font(), face, text); !problem.isEmpty())
            return problem;
    }
    return texts >= 3 ? QString() : QStringLiteral("%1: only %2 texts").arg(windowName).arg(texts);
}

} // namespace

class TestPackageFonts : public QObject {
    Q_OBJECT
    std::unique_ptr<windowtest::TestApplication> app_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("FONTCONFIG_FILE"), "run under with-package-fonts.sh");
        QVERIFY(windowtest::startInFolder(QStringLiteral(DAZEDIV_SAMPLE_DIR), app_, Form1));
        QVERIFY2(app_->errors.texts.isEmpty(), qPrintable(app_->errors.texts.join(QLatin1Char('\n'))));
    }

    void mainWindow() {
        QVERIFY(Form1->DBGridEh1->model()->rowCount() > 0);
        QVERIFY(!Form1->DBMemo1->toPlainText().isEmpty());
        const QString problem = windowProblem(Form1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void aboutWindow() {
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(Form2);
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QString problem = windowProblem(Form2);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The error box has Qt's default face: its caption is the title, its text a store error's message.
    void errorBox() {
        const QString problem =
            faceProblem(QStringLiteral("error box"), QApplication::font(), QStringLiteral("DejaVu Sans"),
                        QStringLiteral("Dazediv Izovoruviz Файл «db1.mdb» не найден в папке "
                                       "/home/user: словарь не открыт. №1 ёЁ"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanupTestCase() {
        app_.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }
};

QTEST_MAIN(TestPackageFonts)
#include "test_package_fonts.moc"
