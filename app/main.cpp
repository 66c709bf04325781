// The program's entry: the application object, the main window, the event loop.

#include "Application.h"
#include "ProductInfo.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Qt gets the program's name only: the program takes no arguments.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication qt(qtArgc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(product::kTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(APP_FILE_VERSION));
    QCoreApplication::setOrganizationName(QString::fromUtf8(product::kMaker));
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_DESKTOP_ID));

    tk::Application application;
    try {
        application.Initialize();
        application.SetTitle(QString::fromUtf8(product::kTitle));
        application.CreateForm(Form1);
        QApplication::setWindowIcon(Form1->windowIcon()); // the program's icon is the main window's
        application.Run();
    } catch (...) {
        application.HandleException(std::current_exception());
    }
    return 0;
}
