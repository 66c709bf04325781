// The main window as a screen reader sees it, through Qt's accessibility interface
// (QAccessible::queryAccessibleInterface): every control has a Russian name and the role of what it
// is, is reachable from the window's own interface, and the headword list and the entry text give a
// reader the headwords and the entry that a sighted user sees.

#include "Unit1.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using windowtest::typeText;

Q_DECLARE_METATYPE(QAccessible::Role)

class AccessibleNamesTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    std::unique_ptr<windowtest::TestApplication> app_;

    static QAccessibleInterface* accessible(QObject* object) {
        return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        windowtest::writeDictionary(
            folder_.filePath(QStringLiteral("db1.mdb")),
            {{"a", {{"абажур", "Колпак для лампы."}, {"аба", "Грубое сукно."}, {"абрикос", "Фруктовое дерево."}}}});
    }
    void init() {
        QVERIFY(windowtest::startInFolder(folder_.path(), app_, Form1));
        QCOMPARE(app_->errors.texts, QStringList());
    }
    void cleanup() {
        app_.reset();
        Form1 = nullptr;
    }

    void controls_data() {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("search box: editable text called Поиск") << "EFam" << QAccessible::EditableText << "Поиск";
        QTest::newRow("headword list: a table called Список заголовков")
            << "DBGridEh1" << QAccessible::Table << "Список заголовков";
        QTest::newRow("entry text: text called Текст статьи")
            << "DBMemo1" << QAccessible::EditableText << "Текст статьи";
        QTest::newRow("? button: a button called О программе, not ?")
            << "Button1" << QAccessible::Button << "О программе";
        QTest::newRow("logo: a graphic with a name") << "Image1" << QAccessible::Graphic << "Логотип словаря";
        QTest::newRow("label before the search box reads as shown") << "Label1" << QAccessible::StaticText << "Поиск:";
        QTest::newRow("title line 1") << "Label2" << QAccessible::StaticText << "ТОЛКОВЫЙ";
        QTest::newRow("title line 2") << "Label3" << QAccessible::StaticText << "СЛОВАРЬ";
        QTest::newRow("title line 3") << "Label4" << QAccessible::StaticText << "РУССКОГО";
        QTest::newRow("title line 4") << "Label5" << QAccessible::StaticText << "ЯЗЫКА";
    }
    void controls() {
        QFETCH(QString, component);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QAccessibleInterface* control = accessible(Form1->FindComponent(component));
        QVERIFY(control && control->isValid());
        QCOMPARE(control->role(), role);
        QCOMPARE(control->text(QAccessible::Name), name);
        QVERIFY(!control->state().invisible);
        // A reader walking down from the window finds it there.
        QAccessibleInterface* window = accessible(Form1);
        QVERIFY(window);
        QCOMPARE(control->parent(), window);
        QVERIFY(window->indexOfChild(control) >= 0);
    }

    // Whatever control the window gains later is named too: no child of the window reads as an
    // anonymous area.
    void noAnonymousControl() {
        QAccessibleInterface* window = accessible(Form1);
        QVERIFY(window);
        QCOMPARE(window->text(QAccessible::Name), Form1->windowTitle());
        QVERIFY(window->childCount() >= 10);
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            QVERIFY(child);
            const QString what = child->object() ? child->object()->objectName() : QString::number(i);
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(what + " has no accessible name"));
            QVERIFY2(child->role() != QAccessible::Client && child->role() != QAccessible::NoRole,
                     qPrintable(what + " has no role of its own"));
        }
    }

    void searchBoxFocusedAtStart() {
        QAccessibleInterface* box = accessible(Form1->EFam);
        QVERIFY(box->state().focusable);
        QVERIFY(box->state().focused);
        QVERIFY(!accessible(Form1->DBMemo1)->state().focused);
    }

    // The entry text is read-only to a reader and gives the current entry, also after a search.
    void entryText() {
        QAccessibleInterface* memo = accessible(Form1->DBMemo1);
        QVERIFY(memo->state().readOnly);
        QAccessibleTextInterface* text = memo->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Грубое сукно."));
        typeText(Form1->EFam, QStringLiteral("абр"));
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Фруктовое дерево."));
        QAccessibleTextInterface* box = accessible(Form1->EFam)->textInterface();
        QVERIFY(box);
        QCOMPARE(box->text(0, box->characterCount()), QStringLiteral("абр"));
    }

    // The headword list gives its rows and, as the selected cell, the headword the search found.
    void headwordList() {
        QAccessibleInterface* list = accessible(Form1->DBGridEh1);
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3);
        QAccessibleInterface* first = table->cellAt(0, 0);
        QVERIFY(first);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("аба"));
        QCOMPARE(table->selectedRows(), QList<int>({0}));
        typeText(Form1->EFam, QStringLiteral("абаж"));
        QCOMPARE(table->selectedRows(), QList<int>({1}));
        QAccessibleInterface* found = table->cellAt(1, 0);
        QVERIFY(found);
        QCOMPARE(found->text(QAccessible::Name), QStringLiteral("абажур"));
        QVERIFY(found->state().selected);
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "test_accessible_names.moc"
