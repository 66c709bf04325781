#pragma once
// Helpers for the window tests: dictionary files written with the Jet 4 writer, real key events
// into a widget or a window (Cyrillic letters too), what a list highlights, and a recorder in place
// of the error box.

#include "Application.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <Qt>

#include <memory>
#include <utility>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace windowtest {

// headword, entry text
using Entry = std::pair<QString, QString>;
struct Volume {
    QString name;
    std::vector<Entry> rows; // physical order
};

// Writes `volumes` as a Jet 4 file at `path`; fails hard when the writer refuses.
void writeDictionary(const QString& path, const std::vector<Volume>& volumes);

// Types `text` into `widget` key by key, as the keyboard would: each character a key press and
// release with its key code and text ("\b" is Backspace).
void typeText(QWidget* widget, const QString& text);

// A key press and release sent to the window of `window`: it reaches whichever control has the focus.
void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {});

// Characters typed into the window of `window` one by one, each to the control with the focus at the
// time: a press and release of the key of its capital, with the character as its text.
void typeKeys(QWidget* window, const QString& text);

// The text of the row `view` highlights; "<n rows>" when not exactly one row is selected.
QString highlighted(const QAbstractItemView* view);

// Shows `window`, waits until it is exposed, makes it the active window and waits for that;
// false when the platform did not get there in time.
bool showAndActivate(QWidget* window);

// Records every error report (caption, text) of the application object instead of showing it.
struct ErrorRecorder {
    explicit ErrorRecorder(tk::Application& application);
    QStringList captions;
    QStringList texts;
};

// The application object of one test function, initialised and titled, its errors recorded.
struct TestApplication {
    explicit TestApplication(const QString& title);
    tk::Application application;
    ErrorRecorder errors{application};
};

// Starts the window class F as the program starts its main window, in `folder` (the working
// directory, where db1.mdb is looked for): a fresh application object titled "Dazediv Izovoruviz"
// in `app`, the window created through it into `form`, shown and active. False when a step fails.
template <class F> bool startInFolder(const QString& folder, std::unique_ptr<TestApplication>& app, F*& form) {
    if (!QDir::setCurrent(folder))
        return false;
    app = std::make_unique<TestApplication>(QStringLiteral("Dazediv Izovoruviz"));
    app->application.CreateForm(form);
    return form && showAndActivate(form);
}

} // namespace windowtest
