#pragma once
// The application object and the one handler dispatcher.
//
// One Application exists while the program runs, created after the QApplication and destroyed
// before it. It carries the title (the caption of every error box), owns every form created
// through CreateForm (destroyed in reverse order of creation when the Application goes), and is
// the one place that reports errors: HandleException shows the error box, a critical message box
// with the title as caption, the message as text and an OK button, then returns so the program
// goes on. Tests replace the box with a recorder through SetErrorReport.
//
// Every event handler of every form runs through Dispatch (Dispatch.h), which hands whatever escapes
// a handler to the application object's HandleException.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace tk {

class TForm;

class Application {
public:
    // Becomes the current application object; there may be one at a time.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The current application object, nullptr when there is none.
    static Application* Instance();

    // Prepares the toolkit: the classic Windows look of the controls (Qt's "Windows" style: the
    // sunken frames and plain scroll bars the layouts were drawn for; it also paints the first
    // frame sooner than the default style), and Qt's Russian translation so Qt's own texts
    // (buttons of message boxes, context menus of edits) are Russian; when the translation is not
    // installed the English texts stay, without a report. Returns whether it was loaded.
    bool Initialize();

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // Creates a form of type Form (default-constructible, derived from TForm), owned by the
    // application, records it in `reference` and then loads it (TForm::Load: components, data
    // sets, the create event), so the form's handlers can reach it through `reference` while it
    // loads. The first form created becomes the main form: closing it ends Run. A form stored as
    // visible shows at once; the main form shows in Run. When loading throws, the form is
    // destroyed, `reference` is reset to nullptr and the exception propagates.
    template <class Form> void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        try {
            load(std::move(form));
        } catch (...) {
            reference = nullptr;
            throw;
        }
    }

    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the event loop until it closes; returns the loop's result.
    int Run();
    // Ends the event loop.
    void Terminate();

    // Reports the exception `error` points to in the error box: a std::exception gives its message
    // (UTF-8), any other exception an empty message. A null `error` holds no exception: nothing is
    // shown. Never throws.
    void HandleException(const std::exception_ptr& error) noexcept;
    void ShowException(const QString& message) noexcept;

    // Replaces the error box with `report(caption, text)`; an empty function restores the box.
    using ErrorReport = std::function<void(const QString& caption, const QString& text)>;
    void SetErrorReport(ErrorReport report) { report_ = std::move(report); }

private:
    void load(std::unique_ptr<TForm> form);

    QString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    ErrorReport report_;
};

} // namespace tk
