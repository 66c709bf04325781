#pragma once
// Helpers for the window tests: dictionary files written with the Jet 4 writer, real key events
// into a widget (Cyrillic letters too), and a recorder in place of the error box.

#include "Application.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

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

} // namespace windowtest
