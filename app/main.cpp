// The program's entry: the application object, the main window, the event loop.

#include "toolkit/widgets/Application.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    // Qt gets the program's name only: the program takes no arguments.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication qt(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dazediv Izovoruviz"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ornesk Soft"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));

    tk::Application application;
    try {
        application.Initialize();
        application.SetTitle(QStringLiteral("Dazediv Izovoruviz"));
        application.CreateForm(Form1);
        application.Run();
    } catch (...) {
        application.HandleException(std::current_exception());
    }
    return 0;
}
