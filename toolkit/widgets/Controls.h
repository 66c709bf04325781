#pragma once
// The controls forms are built from, on Qt widgets.
//
// Each control carries its events as function members (OnClick, OnChange, ...), set by the form
// builder; a control calls them through tk::Dispatch only, so whatever a handler throws goes to
// the application object's error box.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <functional>

namespace tk {

class TDataSource;
class DataSetModel;

// The links of a data-aware control to its source's two signals.
class SourceLink {
public:
    // Points at `source` (nullptr: none), calling `reset` on its rowsReset and `current` on its
    // currentChanged, in `receiver`'s context; the previous source's links are dropped.
    void Set(QObject* receiver, TDataSource* source, std::function<void()> reset, std::function<void(int)> current);
    TDataSource* Source() const { return source_; }

private:
    TDataSource* source_ = nullptr;
    QMetaObject::Connection resetLink_, currentLink_;
};

using NotifyEvent = std::function<void()>;
// Key: the virtual-key code of the key (see VirtualKey.h); a handler that sets it to 0 stops the
// control's own handling of the key.
using KeyEvent = std::function<void(quint16& key, Qt::KeyboardModifiers shift)>;

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);
    NotifyEvent OnClick; // a left-button click inside the label

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

class TStaticText : public TLabel {
    Q_OBJECT
public:
    using TLabel::TLabel;
};

// The single-line edit, without a length limit. OnChange runs after every change of the text,
// whoever made it (typing, deleting, pasting, the program); setting the text it already has is no
// change.
//
// Typing: with TypingLayout::AsKeyboard the desktop's layout (and its input method) gives the
// characters; with TypingLayout::RussianByPosition each key press of the letter block types the
// Russian letter of that key (RussianLayout.h), and the desktop's input method is off for the edit
// (its dead keys would otherwise swallow a key press and change the next one). Either way OnKeyDown
// and the change see the characters as typed into the edit.
//
// Navigation: with a NavigationTarget set, Up, Down, Page Up and Page Down without a modifier
// (the keypad's arrows too) and Ctrl+Home, Ctrl+End go to that control as if pressed there; the
// edit's text and cursor stay.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class TypingLayout { AsKeyboard, RussianByPosition };

    explicit TEdit(QWidget* parent);
    NotifyEvent OnChange;
    KeyEvent OnKeyDown; // before the edit handles the key

    void SetTypingLayout(TypingLayout layout);
    TypingLayout GetTypingLayout() const { return typing_; }
    void SetNavigationTarget(QWidget* target) { navigationTarget_ = target; }

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void handleKey(QKeyEvent* event);

    TypingLayout typing_ = TypingLayout::AsKeyboard;
    QPointer<QWidget> navigationTarget_;
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);
    NotifyEvent OnClick;
};

// Shows a picture unscaled from its top-left corner, clipped to the control.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // Loads a JPEG (through libjpeg) or another format Qt reads (PNG) from `data`. Returns false
    // and shows nothing when the data is no readable picture.
    bool LoadPicture(const QByteArray& data);
    // Shows `picture` (a null image: nothing).
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    NotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

// The data-aware memo: always the current row's value of its field, read-only, wrapped at its
// width, with a vertical scroll bar; the user can scroll and select. Empty when the data set is
// closed, has no current row or lacks the field. A failure reading the value is reported through
// the application object and leaves the memo empty.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent);
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return link_.Source(); }
    void SetDataField(const QString& field) { field_ = field; }
    const QString& DataField() const { return field_; }

private:
    void refresh();

    SourceLink link_;
    QString field_;
    QString shown_; // the text in the memo
};

// The data-aware grid: the data set's fields as columns in declared order, one row per record,
// no title row, no indicator, no lines, read-only, no in-place editing. The current row is always
// highlighted, also while the focus is elsewhere (no click or key deselects it); it follows the
// data set's current row (a row the data set moved to by itself is scrolled to the middle of the
// view), and the user moving it (mouse or keys) moves the data set's current row; a click in a
// cell then raises OnCellClick with the cell's column.
// The horizontal scroll bar is hidden and the view never scrolls sideways: every column is at
// least as wide as the view, so the first one (the headword) fills it and stays in view. Keys move
// between rows only: Up, Down, Page Up, Page Down; Home and End (with or without Ctrl) go to the
// first and last row; Left and Right do nothing. Rows have a fixed height.
// With a TypingTarget set, a key press that types a character (a letter, a digit, a punctuation
// mark or symbol, a dead key; no Ctrl, Alt or Meta; not Space) gives that control the focus and is
// delivered to it, so typing goes on there.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* parent);
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return link_.Source(); }
    DataSetModel* Model() const { return model_; }
    std::function<void(int column)> OnCellClick;
    void SetTypingTarget(QWidget* target) { typingTarget_ = target; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void rowsReset();
    void followCurrent(int row);
    void userMovedTo(const QModelIndex& current);
    void applyMetrics();

    SourceLink link_;
    DataSetModel* model_ = nullptr;
    QPointer<QWidget> typingTarget_;
    bool following_ = false;
};

} // namespace tk
