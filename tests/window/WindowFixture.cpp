/*
 * Writes the database a window test reads, brings its window to the front, feeds it key events and
 * reads back the highlighted row and the reported errors. The file has to exist before the window
 * opens it. The window has to be shown before keys are sent through its native handle, and active
 * so that a focused control receives them.
 */
#include "WindowFixture.h"

#include "JetWriter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

namespace windowtest {

void writeDictionary(const QString& path, const std::vector<Volume>& volumes) {
    std::vector<jet::Table> tables;
    for (const Volume& v : volumes) {
        jet::Table table{v.name, jet::dictionaryColumns(), {}};
        for (const auto& [headword, entry] : v.rows)
            table.rows.push_back({headword, entry});
        tables.push_back(std::move(table));
    }
    jet::writeDatabase(path, tables);
}

bool showAndActivate(QWidget* window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c == u'\b') {
            QTest::keyClick(widget, Qt::Key_Backspace);
        } else if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(c));
        } else {
            // QTest::keyClicks narrows characters to Latin-1 and would lose a Cyrillic letter, so
            // the event is built by hand: ж (U+0436) goes out with the key code of its capital,
            // 0x0416, and itself as text.
            const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
        }
    }
}

void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QTest::sendKeyEvent(QTest::Click, window->windowHandle(), key, text, modifiers);
}

void typeKeys(QWidget* window, const QString& text) {
    for (const QChar c : text)
        pressKey(window, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}

QString highlighted(const QAbstractItemView* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().data().toString() : QStringLiteral("<%1 rows>").arg(rows.size());
}

ErrorRecorder::ErrorRecorder(tk::Application& application) {
    application.SetErrorReport([this](const QString& caption, const QString& text) {
        captions << caption;
        texts << text;
    });
}

TestApplication::TestApplication(const QString& title) {
    // Members are built before this body runs, so the recorder is already installed when
    // Initialize is called.
    application.Initialize();
    application.SetTitle(title);
}

} // namespace windowtest
