#pragma once
// The controls forms are built from, on Qt widgets.
//
// Each control carries its events as function members (OnClick, OnChange, ...), set by the form
// builder; a control calls them through tk::Dispatch only, so whatever a handler throws goes to
// the application object's error box.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
//
// Undo: the history keeps the changes since the last Empty, or since the key press that found it
// longer than kUndoChanges changes (it then starts again from the text as it is, cursor and
// selection kept), so its memory stays bounded however long the edit is typed in.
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
    // Empties the edit (OnChange runs) and its undo history.
    void Empty();

    static constexpr int kUndoChanges = 200;

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    void forgetUndoHistory();

    TypingLayout typing_ = TypingLayout::AsKeyboard;
    QPointer<QWidget> navigationTarget_;
    int changes_ = 0; // since the undo history began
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
// Zoom: its text is drawn at Zoom() percent of the font it was given (kZoomMin to kZoomMax, in
// steps of kZoomStep); Ctrl and the wheel over it zoom in and out.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent);
    static constexpr int kZoomMin = 50, kZoomMax = 300, kZoomStep = 10;
    int Zoom() const { return zoom_; }
    // Sets the zoom, kept within its bounds.
    void SetZoom(int percent);
    void ZoomBy(int steps) { SetZoom(zoom_ + steps * kZoomStep); }
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return link_.Source(); }
    void SetDataField(const QString& field) { field_ = field; }
    const QString& DataField() const { return field_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void refresh();

    SourceLink link_;
    QString field_;
    QString shown_; // the text in the memo
    int zoom_ = 100;
    int unzoomedPixels_ = 0; // the font's pixel height at 100%, once zoomed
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
// delivered to it, so typing goes on there. Down on the last row and Up on the first raise
// OnPastEnd with 1 and -1 (the rows of the next or previous volume may follow).
// With the focus, the current row shows the style's focus frame.
class TDBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget* parent);
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return link_.Source(); }
    DataSetModel* Model() const { return model_; }
    std::function<void(int column)> OnCellClick;
    std::function<void(int direction)> OnPastEnd;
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

// The offers under an edit: a list that never takes the focus (the edit keeps it and hands it its
// keys: Move, Highlighted), shown just below the edit in the same parent, over what is there but
// never over the edit, as wide as the edit or its widest offer (within the parent), one row per offer.
// A click on an offer raises OnTake with it. A list to screen readers, each item named by its text.
class TOfferList : public QListWidget {
    Q_OBJECT
public:
    explicit TOfferList(QWidget* parent);
    // Shows `offers` under `edit`, none highlighted (the list showing them already: as it is); none:
    // hides the list.
    void ShowOffers(const QStringList& offers, const QWidget* edit);
    void CloseOffers();
    // Moves the highlight `step` rows (from none: Down the first, Up the last), within the list.
    void Move(int step);
    // The highlighted offer, empty when none is.
    QString Highlighted() const;
    std::function<void(const QString&)> OnTake;
};

} // namespace tk
