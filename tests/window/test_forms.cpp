// The form machinery on a small form of its own: a layout table plus handlers is all a form is.
// Creation through the application object, the order of loading, events, closing, failures.

#include "Application.h"
#include "Controls.h"
#include "Form.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>

#include <stdexcept>

namespace {

class TestForm;
// The pointer CreateForm fills. It is global so that FormCreate can check whether it was already
// set when the create event ran; cleanup() clears it between tests.
TestForm* TestForm1 = nullptr;

// The handlers write to `events`, so one comparison checks both which handlers ran and their
// order; Button1Click throws instead.
class TestForm : public tk::TForm {
    Q_OBJECT
public:
    void Load() override;

    tk::TLabel* Label1 = nullptr;
    tk::TEdit* Edit1 = nullptr;
    tk::TButton* Button1 = nullptr;
    tk::TDataSource* DataSource1 = nullptr;

    QStringList events;
    // How many further closes FormClose refuses; zero or less lets the form close.
    int closesRefused = 0;

    // Each flag prints as 1 or 0. A form created into another variable, such as `first` in
    // aSecondFormShowsAtOnceWhenStoredVisible, logs "recorded: 0".
    void FormCreate(QObject* Sender) {
        events << QStringLiteral("create, recorded: %1, built: %2")
                      .arg(TestForm1 == this)
                      .arg(Label1 && Edit1 && Button1 && Sender == this);
    }
    void FormClose(QObject*, tk::CloseAction& Action) {
        events << "close";
        // The counter drops at each close: from 1 the first close is refused and leaves 0, the
        // second passes and leaves -1.
        if (closesRefused-- > 0)
            Action = tk::CloseAction::None;
    }
    void Label1Click(QObject* Sender) { events << "label click " + Sender->objectName(); }
    void Edit1Change(QObject*) { events << "change " + Edit1->text(); }
    void Button1Click(QObject*) { throw std::runtime_error("Кнопка сломана."); }
};

constexpr tk::Font kLinkFont{.family = "MS Sans Serif", .pixelHeight = 11, .colour = tk::kTeal, .underline = true};

// Button1 comes after Edit1 but has tab order 0, so the tab test can tell the stored order from
// the order of the rows. Label1 has no tab stop, and DataSource1 has no bounds.
const tk::Component<TestForm> kComponents[] = {
    {.row = {.name = "Label1",
             .kind = tk::Kind::Label,
             .bounds = {10, 10, 60, 13},
             .text = "ссылка",
             .font = &kLinkFont,
             .cursor = Qt::PointingHandCursor},
     .bind = tk::Bind<&TestForm::Label1>,
     .onClick = &TestForm::Label1Click},
    {.row = {.name = "Edit1",
             .kind = tk::Kind::Edit,
             .bounds = {10, 30, 100, 21},
             .text = "начало",
             .tabOrder = 1,
             .tabStop = true},
     .bind = tk::Bind<&TestForm::Edit1>,
     .onChange = &TestForm::Edit1Change},
    {.row = {.name = "Button1",
             .kind = tk::Kind::Button,
             .bounds = {10, 60, 40, 20},
             .text = "Ок",
             .tabOrder = 0,
             .tabStop = true},
     .bind = tk::Bind<&TestForm::Button1>,
     .onClick = &TestForm::Button1Click},
    {.row = {.name = "DataSource1", .kind = tk::Kind::DataSource}, .bind = tk::Bind<&TestForm::DataSource1>},
};

// Asking for the system menu alone leaves out the minimise and maximise buttons, and `visible`
// makes a second form show at once; aSecondFormShowsAtOnceWhenStoredVisible checks both.
const tk::FormLayout<TestForm> kLayout{
    .settings = {.caption = "Проба",
                 .clientSize = {158, 108},
                 .border = tk::BorderStyle::Dialog,
                 .borderIcons = tk::SystemMenu,
                 .visible = true},
    .onCreate = &TestForm::FormCreate,
    .onClose = &TestForm::FormClose,
    .components = kComponents,
};

void TestForm::Load() {
    Build(*this, kLayout);
}

// Throws before anything is built, to show what CreateForm leaves behind when loading fails.
class BrokenForm : public tk::TForm {
    Q_OBJECT
public:
    void Load() override { throw std::runtime_error("Разметка повреждена."); }
};

} // namespace

class FormsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<windowtest::TestApplication> app_;

private Q_SLOTS:
    void init() { app_ = std::make_unique<windowtest::TestApplication>("Проба"); }
    // The application object goes first; the global is then cleared, so the next test starts from
    // null and not from the previous form's address.
    void cleanup() {
        app_.reset();
        TestForm1 = nullptr;
    }

    void creationRecordsBuildsThenRunsTheCreateEvent() {
        app_->application.CreateForm(TestForm1);
        QVERIFY(TestForm1);
        QCOMPARE(app_->application.MainForm(), TestForm1);
        // The initial text is set before the events are connected: no change event while loading.
        QCOMPARE(TestForm1->events, QStringList{"create, recorded: 1, built: 1"});
        QCOMPARE(TestForm1->Edit1->text(), QStringLiteral("начало"));
        QCOMPARE(TestForm1->FindComponent("Button1"), TestForm1->Button1);
        // An unknown name gives null, not an error.
        QCOMPARE(TestForm1->FindComponent("nothing"), nullptr);
        QCOMPARE(TestForm1->DataSource1->DataSet(), nullptr);
    }

    void aSecondFormShowsAtOnceWhenStoredVisible() {
        TestForm* first = nullptr;
        app_->application.CreateForm(first);
        QVERIFY(!first->isVisible()); // the main form shows when the loop runs
        app_->application.CreateForm(TestForm1);
        QVERIFY(TestForm1 != first);
        QVERIFY(TestForm1->isVisible());
        QCOMPARE(app_->application.MainForm(), first);
        const Qt::WindowFlags flags = TestForm1->windowFlags();
        // The window type shares the flags with the button hints, so it is masked out before
        // comparing; the hints are tested as separate bits.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(TestForm1->size(), QSize(158, 108));
    }

    void eventsReachTheHandlers() {
        app_->application.CreateForm(TestForm1);
        TestForm1->show();
        QVERIFY(QTest::qWaitForWindowExposed(TestForm1));
        // Drops the create entry, leaving just the entries caused below.
        TestForm1->events.clear();
        QTest::mouseClick(TestForm1->Label1, Qt::LeftButton);
        // The typed character lands after the loaded text, giving начало!; clear() then changes
        // the text once more, to empty.
        windowtest::typeText(TestForm1->Edit1, "!");
        TestForm1->Edit1->clear();
        QCOMPARE(TestForm1->events, (QStringList{"label click Label1", "change начало!", "change "}));
        QCOMPARE(TestForm1->Label1->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(TestForm1->Label1->font().underline());
        QCOMPARE(TestForm1->Label1->palette().color(QPalette::WindowText), QColor(0, 128, 128));
    }

    void aThrowingHandlerGoesToTheErrorBox() {
        app_->application.CreateForm(TestForm1);
        TestForm1->show();
        QVERIFY(QTest::qWaitForWindowExposed(TestForm1));
        // The second click shows that the first exception did not break the event path: each click
        // gives one report.
        QTest::mouseClick(TestForm1->Button1, Qt::LeftButton);
        QTest::mouseClick(TestForm1->Button1, Qt::LeftButton);
        QCOMPARE(app_->errors.texts, (QStringList{"Кнопка сломана.", "Кнопка сломана."}));
        QCOMPARE(app_->errors.captions, (QStringList{"Проба", "Проба"}));
        QVERIFY(TestForm1->isVisible());
    }

    void tabOrderFollowsTheTable() {
        app_->application.CreateForm(TestForm1);
        TestForm1->show();
        // Without an active window focusWidget() returns null, so the test activates the form
        // before it reads the focus.
        QApplication::setActiveWindow(TestForm1);
        QVERIFY(QTest::qWaitForWindowActive(TestForm1));
        QCOMPARE(QApplication::focusWidget(), TestForm1->Button1); // tab order 0 has the focus
        QTest::keyClick(TestForm1->Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), TestForm1->Edit1);
        QTest::keyClick(TestForm1->Edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), TestForm1->Button1); // the label is no stop
    }

    void closeEventDecidesWhetherTheFormHides() {
        app_->application.CreateForm(TestForm1);
        TestForm1->show();
        QVERIFY(QTest::qWaitForWindowExposed(TestForm1));
        TestForm1->events.clear();
        // One refusal: the first close() returns false and the form stays visible, the second
        // returns true and hides it. Both run the handler, so two entries follow.
        TestForm1->closesRefused = 1;
        QVERIFY(!TestForm1->close());
        QVERIFY(TestForm1->isVisible());
        QVERIFY(TestForm1->close());
        QVERIFY(!TestForm1->isVisible());
        QCOMPARE(TestForm1->events, (QStringList{"close", "close"}));
    }

    void aFormThatFailsToLoadIsNotRecorded() {
        BrokenForm* broken = nullptr;
        // The exception passes through CreateForm to the caller, with the pointer and the main
        // form still null, so the next form created can become the main one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, app_->application.CreateForm(broken));
        QCOMPARE(broken, nullptr);
        QCOMPARE(app_->application.MainForm(), nullptr);
        app_->application.CreateForm(TestForm1);
        QCOMPARE(app_->application.MainForm(), TestForm1);
    }
};

QTEST_MAIN(FormsTest)
#include "test_forms.moc"
