// The dictionary file and the window over time, with the real main window offscreen: a db1.mdb
// that appears while the program runs is found at the next keystroke, and the error box keeps a
// missing file's folder on one line while it wraps the message.

#include "Search.h"
#include "Table.h"
#include "Unit1.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using windowtest::typeText;

namespace {

const QString kTitle = QStringLiteral("Dazediv Izovoruviz");

// The lines `label` breaks its text into, laid out as it draws it (plain text, wrapped at words).
QStringList linesOf(const QLabel* label) {
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines << label->text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QString withoutJoiners(QString s) {
    return s.remove(QChar(0x2060)).replace(QChar(0x00A0), u' ');
}

} // namespace

class DictionaryAppearsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Start with no db1.mdb, type «к»: the file is missing. Put db1.mdb in place and type «к» again:
    // the word is found, with its entry, and no more errors.
    void dictionaryPutInPlaceIsFoundAtTheNextKeystroke() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir::setCurrent(dir.path()));
        windowtest::TestApplication app(kTitle);
        app.application.CreateForm(Form1);
        QVERIFY(Form1 && windowtest::showAndActivate(Form1));
        QCOMPARE(app.errors.texts.size(), 1); // at start-up

        typeText(Form1->EFam, QStringLiteral("к"));
        QCOMPARE(app.errors.texts.size(), 2);
        QVERIFY2(app.errors.texts[1].contains(QStringLiteral("не найден")), qPrintable(app.errors.texts[1]));
        QVERIFY(!Form1->ADOTable1->Active());

        windowtest::writeDictionary(dir.filePath(QStringLiteral("db1.mdb")),
                                    {{QStringLiteral("k"),
                                      {{QStringLiteral("кот"), QStringLiteral("Домашнее животное.")},
                                       {QStringLiteral("кит"), QStringLiteral("Морское животное.")}}},
                                     {QStringLiteral("a"), {{QStringLiteral("арбуз"), QStringLiteral("Ягода.")}}}});
        QTest::keyClick(Form1->EFam, Qt::Key_Backspace);
        typeText(Form1->EFam, QStringLiteral("к"));
        QCOMPARE(app.errors.texts.size(), 2);
        QVERIFY(Form1->ADOTable1->Active());
        QCOMPARE(Form1->ADOTable1->FieldText(Form1->ADOTable1->RecNo(), 0), QStringLiteral("кит"));
        QCOMPARE(Form1->DBMemo1->toPlainText(), QStringLiteral("Морское животное."));
        const QModelIndexList selected = Form1->DBGridEh1->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().data().toString(), QStringLiteral("кит"));
        Form1 = nullptr; // the application object destroys the window
    }

    // The store's messages name a volume by its letters, never by its name in the file.
    void messagesNameTheLettersTyped() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        windowtest::writeDictionary(dir.filePath(QStringLiteral("db1.mdb")),
                                    {{QStringLiteral("a"), {{QStringLiteral("арбуз"), QStringLiteral("Ягода.")}}}});
        lookup::TADOTable table;
        table.SetDatabaseFile(dir.filePath(QStringLiteral("db1.mdb")));
        const struct {
            QString typed, says;
        } cases[] = {{QStringLiteral("к"), QStringLiteral("тома на букву «К»")},
                     {QStringLiteral("по"), QStringLiteral("тома «ПО»")},
                     {QStringLiteral("пр"), QStringLiteral("тома «ПП–ПЯ»")},
                     {QStringLiteral("са"), QStringLiteral("тома «СА–СМ»")},
                     {QStringLiteral("ё"), QStringLiteral("тома на букву «Ё»")}};
        for (const auto& c : cases) {
            try {
                lookup::SearchTextChanged(c.typed, table);
                QFAIL("the volume opened");
            } catch (const lookup::StoreError& e) {
                QVERIFY2(e.message().contains(c.says), e.what());
                QVERIFY2(!e.message().contains(QStringLiteral("«") + table.TableName() + QStringLiteral("»")),
                         e.what());
            }
        }
    }

    // A folder path too long for one line with the rest of the message: the box breaks the message
    // before the path, which stays whole on its line.
    void missingFileMessageWrapsBetweenWords() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("папка словарей/ещё-одна_папка/db"));
        QVERIFY(QDir().mkpath(folder));
        QString message;
        try {
            lookup::TADOTable table;
            table.SetDatabaseFile(QDir(folder).filePath(QStringLiteral("db1.mdb")));
            table.SetTableName(QStringLiteral("a"));
            table.Open();
        } catch (const lookup::StoreError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));

        tk::Application application; // no error report: the real box
        application.Initialize();
        application.SetTitle(kTitle);
        QStringList lines;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                lines = linesOf(label);
                shown = label->text();
            }
            box->accept();
        });
        application.ShowException(message);
        QCOMPARE(withoutJoiners(shown), message);
        QVERIFY2(lines.size() > 1, qPrintable(lines.join(u'|'))); // the message does wrap
        const QString path = QDir::toNativeSeparators(folder);
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString& line) { return withoutJoiners(line).contains(path); }),
                 qPrintable(withoutJoiners(lines.join(u'|'))));
    }
};

QTEST_MAIN(DictionaryAppearsTest)
#include "test_dictionary_appears.moc"
