// Hostile typing in the real main window (offscreen): thousands of seeded random edits of the search
// box (keystrokes, deletes, cursor moves, select-all-and-type, pastes of a megabyte and of control
// characters, characters outside Windows-1251, undo, Enter, clicks in the grid). After every edit
// the window must agree with the data set (highlighted row, grid row count, memo) and with the search
// behaviour (volume by the rule, first headword beginning with the search text or, on a miss, with its
// е read as ё, or the row kept). A second run removes db1.mdb halfway: the failing switches and locates are reported
// through the application object, nothing crashes, and when the file returns the next text of another volume reads
// again.

#include "DataSetModel.h"
#include "Search.h"
#include "Unit1.h"
#include "VolumeName.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Dazediv Izovoruviz");

std::vector<windowtest::Volume> dictionary() {
    windowtest::Volume a{"a", {}};
    for (const char16_t* w : {u"а", u"аба", u"абажур", u"Абрикос", u"абак", u"ад", u"азбука", u"акула", u"ангел"})
        a.rows.push_back({QString::fromUtf16(w), QStringLiteral("Статья о слове %1.").arg(QString::fromUtf16(w))});
    for (int i = 10; i < 40; ++i)
        a.rows.push_back({QStringLiteral("ая%1").arg(i), QString(200 + i, QChar(u'я'))});
    return {a,
            {"b", {{"бык", "Самец коровы."}, {"баба", "Женщина."}, {"бег", QString(3000, QChar(u'б'))}}},
            {"v", {{"вал", "Насыпь."}}},
            {"p", {{"пнуть", "Ударить ногой."}, {"парта", "Школьный стол."}}},
            {"p1", {{"поле", "Безлесная равнина."}, {"по", "Предлог."}}},
            {"p2", {{"про", "Предлог."}, {"пример", "Образец."}, {"пя", "Слог."}}},
            {"s", {{"сам", "Местоимение."}}},
            {"s1", {{"стол", "Мебель."}, {"сон", "Отдых."}}},
            {"ya", {{"яма", "Углубление."}}},
            // One headword for most other volumes; "k" and "u" are missing on purpose.
            {"g", {{"гора", "Возвышенность."}}},
            {"d", {{"дом", "Жилище."}}},
            {"e", {{"ель", "Дерево."}}},
            {"yo", {{"ёж", "Зверёк."}}},
            {"zh", {{"жук", "Насекомое."}}},
            {"z", {{"заяц", "Зверь."}}},
            {"i", {{"игла", "Инструмент."}}},
            {"j", {{"йод", "Элемент."}}},
            {"l", {{"лес", "Деревья."}}},
            {"m", {{"мир", "Вселенная."}}},
            {"n", {{"нос", "Орган."}}},
            {"o", {{"окно", "Проём."}}},
            {"r", {{"река", "Поток."}}},
            {"t", {{"тон", "Звук."}}},
            {"f", {{"фон", "Задний план."}}},
            {"h", {{"хор", "Певцы."}}},
            {"ts", {{"цвет", "Окраска."}}},
            {"ch", {{"час", "Время."}}},
            {"sh", {{"шар", "Тело."}}},
            {"shch", {{"щит", "Защита."}}},
            {"ee", {{"эхо", "Отзвук."}}},
            {"yu", {{"юла", "Игрушка."}}}};
}

// What one key of the pool types: mostly the dictionary's letters (so that texts match), then
// capitals, Latin, digits, punctuation, characters outside Windows-1251 (one a surrogate pair) and
// control characters.
const QStringList& keyPool() {
    static const QStringList pool = [] {
        QStringList p;
        for (QChar c : QStringLiteral("абвгджзклмнопрстуяёы"))
            p << QString(c) << QString(c) << QString(c);
        for (QChar c : QStringLiteral("АБПСЯЁ"))
            p << QString(c);
        p << "a"
          << "Z"
          << "1"
          << " "
          << "-"
          << "*"
          << "%"
          << "?"
          << "'"
          << "\"" << QStringLiteral("€") << QStringLiteral("ß") << QStringLiteral("Ω") << QStringLiteral("漢")
          << QStringLiteral("😀") << QString(QChar(0x00A0)) << QString(QChar(0x0301)) << "\t"
          << "\x01"
          << "\x1b"
          << "\x7f";
        return p;
    }();
    return pool;
}

struct Snapshot {
    QString text;
    QString volume;
    bool active = false;
    int row = -1;
    qsizetype errors = 0;
};

} // namespace

class TypingStressTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString file_, away_;
    std::unique_ptr<windowtest::TestApplication> app_;
    windowtest::ErrorRecorder* errors_ = nullptr;
    QRandomGenerator random_;
    bool fileThere_ = true;
    QStringList volumes_; // the volumes the file has; a text of another volume gives an error
    int edits_ = 0;
    int switches_ = 0; // edits after which another volume was named
    int moves_ = 0;    // edits after which the current row was another one

    Snapshot snapshot() const {
        const lookup::TADOTable* t = Form1->ADOTable1;
        return {Form1->EFam->text(), t->TableName(), t->Active(), t->RecNo(), errors_->texts.size()};
    }

    // Whether `headword` begins with `text`, ignoring case; with `yo`, an е of the text after its first
    // letter (of its first four) may stand for ё.
    static bool begins(const QString& headword, const QString& text, bool yo) {
        if (headword.size() < text.size())
            return false;
        int es = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar h = headword[i].toLower(), t = text[i].toLower();
            const bool e = yo && i > 0 && t == u'е' && es++ < 4;
            if (h != t && !(e && h == u'ё'))
                return false;
        }
        return true;
    }

    // The first row of the open volume whose headword begins with `text`, ignoring case and the
    // stress marks U+0301 and U+0300, else (on a miss) the first that begins with it with е read as ё;
    // -1: none.
    static int firstMatch(const QString& text) {
        const auto unstressed = [](QString s) {
            s.removeIf([](QChar c) { return c.unicode() == 0x0301 || c.unicode() == 0x0300; });
            return s;
        };
        const lookup::TADOTable* t = Form1->ADOTable1;
        const QString wanted = unstressed(text);
        for (const bool yo : {false, true})
            for (int row = 0; row < t->RecordCount(); ++row)
                if (begins(unstressed(t->DisplayText(row, 0)), wanted, yo))
                    return row;
        return -1;
    }

    // Whether `text` names a volume, and which.
    static std::optional<QString> volumeFor(const QString& text) {
        const auto v = lookup::VolumeNameFor(QStringView(text));
        if (!v)
            return std::nullopt;
        return QString::fromLatin1(v->data(), qsizetype(v->size()));
    }

    // The window shows what the data set holds.
    bool windowAgrees(QString& why) const {
        const lookup::TADOTable* t = Form1->ADOTable1;
        const int rows = Form1->DBGridEh1->model()->rowCount();
        if (rows != t->RecordCount())
            return (why = QStringLiteral("grid has %1 rows, data set %2").arg(rows).arg(t->RecordCount())), false;
        if (!t->Active() || t->RecNo() < 0) {
            if (!Form1->DBMemo1->toPlainText().isEmpty())
                return (why = QStringLiteral("memo not empty without a current row")), false;
            return true;
        }
        const QModelIndexList selected = Form1->DBGridEh1->selectionModel()->selectedRows();
        if (selected.size() != 1 || selected.front().row() != t->RecNo() ||
            Form1->DBGridEh1->currentIndex().row() != t->RecNo())
            return (why = QStringLiteral("highlighted row is not the current row %1").arg(t->RecNo())), false;
        if (selected.front().data().toString() != t->DisplayText(t->RecNo(), 0))
            return (why = QStringLiteral("highlighted headword differs")), false;
        if (Form1->DBMemo1->toPlainText() != t->FieldText(t->RecNo(), 1))
            return (why = QStringLiteral("memo is not the current entry")), false;
        return true;
    }

    // The search behaviour, from the state before one edit to the state after it, when the edit
    // changed the box's text `changes` times (0: nothing may move; 1: exactly what the behaviour
    // says; more, as when a paste replaces a selection: the volume and the error reports).
    bool behaviourHolds(const Snapshot& before, const Snapshot& after, int changes, QString& why) const {
        const auto fail = [&](const QString& w) {
            why = w;
            return false;
        };
        const QString text = lookup::SearchText(after.text);
        if (changes > 1) {
            const std::optional<QString> v = volumeFor(text);
            if (v && after.volume != *v)
                return fail(QStringLiteral("volume %1, the rule says %2").arg(after.volume, *v));
            return after.active || after.errors > before.errors || fail(QStringLiteral("closed without an error"));
        }
        if (changes == 0 || text.isEmpty()) {
            if (after.volume != before.volume || after.row != before.row || after.active != before.active)
                return fail(QStringLiteral("no change of text, yet the data set moved"));
            return after.errors == before.errors || fail(QStringLiteral("an error without a change"));
        }
        const std::optional<QString> v = volumeFor(text);
        // A text of a volume opens it when another is open or the data set is closed.
        const bool switched = v && (*v != before.volume || !before.active);
        if (v && after.volume != *v)
            return fail(QStringLiteral("volume %1, the rule says %2").arg(after.volume, *v));
        if (!v && after.volume != before.volume)
            return fail(QStringLiteral("volume changed without a volume in the text"));
        const bool opens = switched ? fileThere_ && volumes_.contains(*v) : before.active;
        if (!opens) {
            if (after.active || after.errors != before.errors + 1)
                return fail(QStringLiteral("expected one error report and a closed data set, have %1 new, %2")
                                .arg(after.errors - before.errors)
                                .arg(after.active ? "open" : "closed"));
            return true;
        }
        if (!after.active || after.errors != before.errors)
            return fail(QStringLiteral("expected an open data set and no error"));
        const int match = firstMatch(text);
        const int expected = match >= 0 ? match : switched ? (Form1->ADOTable1->RecordCount() ? 0 : -1) : before.row;
        return after.row == expected || fail(QStringLiteral("row %1, expected %2").arg(after.row).arg(expected));
    }

    void typeKey(const QString& key) {
        if (key.size() == 1 && key[0].unicode() < 0x80 && key[0].isPrint())
            QTest::keyClicks(Form1->EFam, key);
        else
            QTest::sendKeyEvent(QTest::Click, Form1->EFam, Qt::Key_unknown, key, Qt::NoModifier);
    }

    void paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(Form1->EFam, Qt::Key_V, Qt::ControlModifier);
    }

    // One random edit. Returns the row clicked in the grid, or -1.
    int edit() {
        QLineEdit* box = Form1->EFam;
        box->setFocus();
        const auto roll = random_.bounded(100);
        const QStringList& pool = keyPool();
        if (roll < 50) {
            box->setCursorPosition(random_.bounded(4) ? int(box->text().size())
                                                      : int(random_.bounded(box->text().size() + 1)));
            typeKey(pool[random_.bounded(pool.size())]);
        } else if (roll < 62) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else if (roll < 66) {
            box->setCursorPosition(int(random_.bounded(box->text().size() + 1)));
            QTest::keyClick(box, Qt::Key_Delete);
        } else if (roll < 74) {
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            typeKey(pool[random_.bounded(pool.size())]);
        } else if (roll < 78) {
            QTest::keyClick(box, random_.bounded(2) ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
        } else if (roll < 82) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (roll < 86) {
            paste(QStringLiteral("\x01\tпр\nо\x7f") + pool[random_.bounded(pool.size())]);
        } else if (roll < 90) {
            QTest::keyClick(box, random_.bounded(2) ? Qt::Key_Home : Qt::Key_Left);
        } else if (roll < 95) {
            const int rows = Form1->DBGridEh1->model()->rowCount();
            if (rows > 0) {
                const int row = int(random_.bounded(rows));
                Form1->DBGridEh1->scrollTo(Form1->DBGridEh1->model()->index(row, 0));
                const QRect cell = Form1->DBGridEh1->visualRect(Form1->DBGridEh1->model()->index(row, 0));
                QTest::mouseClick(Form1->DBGridEh1->viewport(), Qt::LeftButton, {}, cell.center());
                return row;
            }
        } else {
            box->setText(random_.bounded(2) ? QStringLiteral("С") : QStringLiteral("а\x02б"));
        }
        return -1;
    }

    void hugePaste() {
        QString text;
        text.reserve(1 << 20);
        while (text.size() < (1 << 20))
            text += QStringLiteral("пример ");
        QTest::keyClick(Form1->EFam, Qt::Key_A, Qt::ControlModifier);
        paste(text);
    }

    // Runs `count` edits, checking after each one; `at(i)` runs before edit i (file removal etc.) and
    // returns what went wrong, empty when nothing did. Returns the first failure (what it was, at which
    // edit), which ends the run; empty when every edit held.
    QString run(int count, const std::function<QString(int)>& at) {
        QString why;
        int changes = 0;
        const QMetaObject::Connection counting =
            connect(Form1->EFam, &QLineEdit::textChanged, this, [&changes] { ++changes; });
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(counting); });
        for (int i = 0; i < count; ++i) {
            if (const QString failed = at(i); !failed.isEmpty())
                return QStringLiteral("before edit %1: %2").arg(i).arg(failed);
            changes = 0;
            const Snapshot before = snapshot();
            int clicked = -1;
            if (i == count / 3)
                hugePaste();
            else
                clicked = edit();
            ++edits_;
            const Snapshot after = snapshot();
            switches_ += after.volume != before.volume;
            moves_ += after.row != before.row;
            if (!windowAgrees(why))
                return QStringLiteral("edit %1 (text %2): %3").arg(i).arg(after.text.left(40), why);
            if (clicked >= 0) {
                if (!after.text.isEmpty() || (after.active && after.row != clicked))
                    return QStringLiteral("edit %1: click on row %2 gave row %3, text «%4»")
                        .arg(i)
                        .arg(clicked)
                        .arg(after.row)
                        .arg(after.text);
            } else if (!behaviourHolds(before, after, changes, why)) {
                return QStringLiteral("edit %1 (%6 changes): «%2» → «%3» in %4: %5")
                    .arg(i)
                    .arg(before.text.left(40), after.text.left(40), before.volume, why)
                    .arg(changes);
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("db1.mdb"));
        away_ = dir_.filePath(QStringLiteral("moved-away.mdb"));
        for (const windowtest::Volume& v : dictionary())
            volumes_ << v.name;
        windowtest::writeDictionary(file_, dictionary());
    }

    void init() {
        QVERIFY(QDir::setCurrent(dir_.path()));
        fileThere_ = true;
        edits_ = switches_ = moves_ = 0;
        app_ = std::make_unique<windowtest::TestApplication>(kTitle);
        errors_ = &app_->errors;
        app_->application.CreateForm(Form1);
        QVERIFY(Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(errors_->texts, QStringList());
    }

    void cleanup() {
        if (!fileThere_)
            QFile::rename(away_, file_);
        errors_ = nullptr;
        app_.reset(); // destroys the window and its data set
        Form1 = nullptr;
    }

    void randomEdits_data() {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 2") << 2u;
    }

    void randomEdits() {
        QFETCH(quint32, seed);
        random_.seed(seed);
        QElapsedTimer timer;
        timer.start();
        const QString failure = run(10000, [](int) { return QString(); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(switches_ > 500 && moves_ > 300, "the edits hardly reached the store");
        for (const QString& text : std::as_const(errors_->texts))
            QVERIFY2(text.contains(QStringLiteral("нет тома")) || text.contains(QStringLiteral("закрыт")),
                     qPrintable(text));
        qInfo("%d edits in %lld ms: %d volume switches, %d row moves, %lld missing-volume reports", edits_,
              static_cast<long long>(timer.elapsed()), switches_, moves_,
              static_cast<long long>(errors_->texts.size()));
    }

    void randomEditsWithFileRemovedHalfway() {
        random_.seed(7);
        const int count = 10000;
        const QString failure = run(count, [&](int i) {
            if (i == count / 2) {
                if (!QFile::rename(file_, away_))
                    return QStringLiteral("cannot move %1 away").arg(file_);
                fileThere_ = false;
            } else if (i == count * 3 / 4) {
                if (!QFile::rename(away_, file_))
                    return QStringLiteral("cannot move %1 back to %2").arg(away_, file_);
                fileThere_ = true;
            }
            return QString();
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(!errors_->texts.isEmpty(), "the removed file was never noticed");
        for (const QString& caption : std::as_const(errors_->captions))
            QCOMPARE(caption, kTitle);
        // Back with the file: a text of another volume opens it and finds its headword.
        const QString other = Form1->ADOTable1->TableName() == u"ya" ? QStringLiteral("сто") : QStringLiteral("ям");
        Form1->EFam->setText(other);
        QVERIFY(Form1->ADOTable1->Active());
        QCOMPARE(Form1->ADOTable1->FieldText(Form1->ADOTable1->RecNo(), 0).left(2), other.left(2));
        QString why;
        QVERIFY2(windowAgrees(why), qPrintable(why));
    }
};

QTEST_MAIN(TypingStressTest)
#include "test_typing_stress.moc"
