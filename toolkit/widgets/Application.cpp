#include "Application.h"

#include "Dispatch.h"
#include "Form.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace tk {

namespace {
Application* current = nullptr;

// The error box's text: a name in «» (a file, a folder, a volume) stays on one line, so the box
// wraps a message between its words and never inside a path. Spaces in a name become no-break
// spaces, and a word joiner stands between its other characters (a line may break after "/").
QString namesKeptWhole(const QString& message) {
    QString out;
    out.reserve(message.size() * 2);
    bool inside = false;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        if (c == u'»')
            inside = false;
        const bool joined =
            inside && i + 1 < message.size() && message[i + 1] != u'»' && !c.isHighSurrogate() && c != u' ';
        out += inside && c == u' ' ? QChar(0x00A0) : c;
        if (joined)
            out += QChar(0x2060);
        if (c == u'«')
            inside = true;
    }
    return out;
}
} // namespace

Application::Application() {
    Q_ASSERT(!current);
    current = this;
}

Application::~Application() {
    while (!forms_.empty())
        forms_.pop_back();
    if (current == this)
        current = nullptr;
}

Application* Application::Instance() {
    return current;
}

bool Application::Initialize() {
    QApplication::setStyle(QStringLiteral("Windows"));
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

void Application::load(std::unique_ptr<TForm> form) {
    TForm* raw = form.get();
    forms_.push_back(std::move(form));
    try {
        raw->Load();
    } catch (...) {
        forms_.pop_back();
        throw;
    }
    if (!mainForm_)
        mainForm_ = raw;
    else if (raw->StoredVisible())
        raw->show();
}

int Application::Run() {
    if (!mainForm_)
        return 0;
    // The title names the program's taskbar button; the caption stays the window's own.
    mainForm_->setWindowIconText(title_);
    mainForm_->show();
    return QApplication::exec();
}

void Application::Terminate() {
    QCoreApplication::quit();
}

void Application::HandleException(const std::exception_ptr& error) noexcept {
    if (!error)
        return; // std::rethrow_exception would be undefined
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        try {
            message = QString::fromUtf8(e.what());
        } catch (...) { // no memory for the text: the box still shows
        }
    } catch (...) {
    }
    ShowException(message);
}

void Application::ShowException(const QString& message) noexcept {
    try {
        if (report_) {
            report_(title_, message);
            return;
        }
        QMessageBox box(QMessageBox::Critical, title_, namesKeptWhole(message), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    } catch (...) {
        qCritical("%s", qUtf8Printable(message));
    }
}

void ReportHandlerException() noexcept {
    if (current) {
        current->HandleException(std::current_exception());
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        qCritical("%s", e.what());
    } catch (...) {
        qCritical("unknown error");
    }
}

} // namespace tk
