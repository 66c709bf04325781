#include "Controls.h"

#include "Colours.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Dispatch.h"
#include "Jpeg.h"
#include "RussianLayout.h"
#include "VirtualKey.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace tk {

namespace {

template <class Event, class... Args> void fire(const Event& event, Args&&... args) {
    if (event)
        Dispatch([&] { event(std::forward<Args>(args)...); });
}

// A picture is a graphic to screen readers, not an empty client area.
QAccessibleInterface* imageAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tk::TImage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

constexpr Qt::KeyboardModifiers kChordModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The keys an edit hands to the list beside it: moving through the list, not through the text.
bool isListNavigation(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = ModifiersOf(event.modifiers());
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Home:
    case Qt::Key_End:
        return modifiers == Qt::ControlModifier;
    default:
        return false;
    }
}

// A key press that types a character into a text: a letter, digit, punctuation mark or symbol,
// or a dead key (the first half of an accented letter).
bool typesCharacter(const QKeyEvent& event) {
    if (event.modifiers() & kChordModifiers)
        return false;
    if (event.key() >= Qt::Key_Dead_Grave && event.key() <= Qt::Key_Dead_Longsolidusoverlay)
        return true;
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}

// Draws the style's focus frame around the part of the current cell in view: the headword column is
// wider than the view, so the frame the view asks for would run out of it on the right.
class FocusInViewDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        const bool focus = option.state & QStyle::State_HasFocus;
        item.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, item, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (!focus || !view)
            return;
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = option.rect.intersected(view->viewport()->rect());
        frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        frame.backgroundColor =
            option.palette.color(option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
        view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, view);
    }
};

} // namespace

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        fire(OnClick);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this, [this] {
        ++changes_;
        fire(OnChange);
    });
}

void TEdit::SetTypingLayout(TypingLayout layout) {
    if (typing_ == layout)
        return;
    typing_ = layout;
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled && typing_ == TypingLayout::RussianByPosition)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

void TEdit::Empty() {
    setText(QString()); // unlike clear(), not undoable: the history goes
    changes_ = 0;
}

void TEdit::forgetUndoHistory() {
    const int cursor = cursorPosition();
    const int start = selectionStart();
    const int length = int(selectedText().size());
    {
        const QSignalBlocker quiet(this); // the text stays as it is
        setText(text());
    }
    if (start >= 0 && length > 0)
        setSelection(cursor == start ? start + length : start, cursor == start ? -length : length);
    else
        setCursorPosition(cursor);
    changes_ = 0;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (changes_ > kUndoChanges)
        forgetUndoHistory();
    if (typing_ == TypingLayout::RussianByPosition) {
        if (const std::optional<RussianKeyPress> russian = TypeAsRussian(*event)) {
            QKeyEvent typed(event->type(), russian->key, event->modifiers(), event->nativeScanCode(),
                            event->nativeVirtualKey(), event->nativeModifiers(), russian->text, event->isAutoRepeat(),
                            event->count());
            handleKey(&typed);
            event->setAccepted(typed.isAccepted());
            return;
        }
    }
    handleKey(event);
}

void TEdit::handleKey(QKeyEvent* event) {
    quint16 key = VirtualKeyOf(*event);
    if (key && OnKeyDown) {
        fire(OnKeyDown, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    if (navigationTarget_ && isListNavigation(*event)) {
        QCoreApplication::sendEvent(navigationTarget_, event);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { fire(OnClick); });
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(&imageAccessible), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::NoFocus);
}

bool TImage::LoadPicture(const QByteArray& data) {
    SetPicture(DecodePicture(data));
    return !picture_.isNull();
}

void TImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(QPoint(0, 0), picture_);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        fire(OnClick);
}

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
}

void TDBMemo::SetZoom(int percent) {
    percent = std::clamp(percent, kZoomMin, kZoomMax);
    if (percent == zoom_)
        return;
    if (zoom_ == 100)
        unzoomedPixels_ = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
    zoom_ = percent;
    QFont zoomed = font();
    zoomed.setPixelSize(std::max(1, (unzoomedPixels_ * zoom_ + 50) / 100));
    setFont(zoomed);
}

void TDBMemo::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (const int delta = event->angleDelta().y(); delta != 0)
            ZoomBy(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void SourceLink::Set(QObject* receiver, TDataSource* source, std::function<void()> reset,
                     std::function<void(int)> current) {
    QObject::disconnect(resetLink_);
    QObject::disconnect(currentLink_);
    source_ = source;
    if (source_) {
        resetLink_ = QObject::connect(source_, &TDataSource::rowsReset, receiver, std::move(reset));
        currentLink_ = QObject::connect(source_, &TDataSource::currentChanged, receiver, std::move(current));
    }
}

void TDBMemo::SetDataSource(TDataSource* source) {
    link_.Set(
        this, source, [this] { refresh(); }, [this](int) { refresh(); });
    refresh();
}

void TDBMemo::refresh() {
    QString text;
    // The current row's text, read as it is: never a refresh of the data set, which would replace
    // the rows under the listeners still being told of the change this is one of.
    Dispatch([&] {
        TDataSet* dataSet = link_.Source() ? link_.Source()->DataSet() : nullptr;
        if (!dataSet || !dataSet->Active() || dataSet->RecNo() < 0)
            return;
        const int field = dataSet->FieldIndex(field_);
        if (field >= 0)
            text = dataSet->FieldText(dataSet->RecNo(), field);
    });
    if (text == shown_)
        return;
    shown_ = text;
    // The document takes the text in one edit, laid out once. (The edit's setPlainText also selects
    // the whole text to carry the character format over, which lays it out a second time: a tenth
    // of a keystroke that shows a new entry.) The caret goes back to the start and the view to the
    // top, as for a new text.
    document()->setPlainText(text);
    moveCursor(QTextCursor::Start);
}

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this)) {
    setModel(model_);
    setItemDelegate(new FocusInViewDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    KeepSelectionActive(this);
    applyMetrics();
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { userMovedTo(current); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            fire(OnCellClick, index.column());
    });
}

void TDBGridEh::SetDataSource(TDataSource* source) {
    link_.Set(
        this, source, [this] { rowsReset(); }, [this](int row) { followCurrent(row); });
    rowsReset();
}

void TDBGridEh::rowsReset() {
    following_ = true;
    // The sections of the reset model take the headers' default sizes, which applyMetrics keeps
    // current (setting them again walks every row's section).
    model_->SetDataSet(link_.Source() ? link_.Source()->DataSet() : nullptr);
    following_ = false;
    TDataSet* dataSet = model_->DataSet();
    followCurrent(dataSet && dataSet->Active() ? dataSet->RecNo() : -1);
}

void TDBGridEh::followCurrent(int row) {
    following_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
    } else if (row != currentIndex().row()) {
        // The data set moved by itself (a locate, an open): its row goes to the middle of the view,
        // as far as the rows allow, so the headwords around it show too. A row the grid made current
        // (a click, a key) is already where the user put it.
        const QModelIndex index = model_->index(row, 0);
        setAutoScroll(false); // Qt would scroll it to the nearest edge first
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setAutoScroll(true);
        updateGeometries(); // the scroll range of a fresh reset is otherwise set only at the next layout
        scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    following_ = false;
}

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    if (typingTarget_ && typingTarget_->isEnabled() && typesCharacter(*event)) {
        typingTarget_->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(typingTarget_, event);
        event->accept();
        return;
    }
    const bool plain = ModifiersOf(event->modifiers()) == Qt::NoModifier;
    const int rows = model_->rowCount(), row = currentIndex().row();
    if (plain && OnPastEnd && rows > 0 &&
        ((event->key() == Qt::Key_Down && row == rows - 1) || (event->key() == Qt::Key_Up && row == 0))) {
        fire(OnPastEnd, event->key() == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::updateGeometries() {
    QTableView::updateGeometries();
    horizontalScrollBar()->setRange(0, 0); // the headword column never leaves the view
}

QModelIndex TDBGridEh::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = model_->rowCount();
    const QModelIndex current = currentIndex();
    switch (action) {
    case MoveHome:
    case MoveEnd:
        return rows > 0 ? model_->index(action == MoveHome ? 0 : rows - 1, 0) : QModelIndex();
    case MoveLeft:
    case MoveRight:
    case MoveNext:
    case MovePrevious:
        return current;
    default:
        break;
    }
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    return next.isValid() ? model_->index(next.row(), 0) : next;
}

QItemSelectionModel::SelectionFlags TDBGridEh::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    // A click under the last row would clear the selection, Ctrl+click and Ctrl+Space would deselect
    // the current row: it stays highlighted instead.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}

void TDBGridEh::userMovedTo(const QModelIndex& current) {
    if (following_ || !current.isValid())
        return;
    TDataSet* dataSet = model_->DataSet();
    if (!dataSet || dataSet->RecNo() == current.row())
        return;
    Dispatch([&] { dataSet->SetRecNo(current.row()); });
}

void TDBGridEh::applyMetrics() {
    const QFontMetrics metrics(font());
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 2);
    // A column's default width is that of a 50-character text field, and never less than the view.
    const int width = std::max(viewport()->width(), metrics.averageCharWidth() * 50 + 4);
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < model_->columnCount(); ++c)
        horizontalHeader()->resizeSection(c, width);
}

void TDBGridEh::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyMetrics();
}

void TDBGridEh::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyMetrics();
}

TOfferList::TOfferList(QWidget* parent) : QListWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    KeepSelectionActive(this); // it never has the focus, so its highlight would look inactive
    hide();
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item)
            fire(OnTake, item->text());
    });
}

void TOfferList::ShowOffers(const QStringList& offers, const QWidget* edit) {
    if (offers.isEmpty() || !edit) {
        CloseOffers();
        return;
    }
    if (isVisible() && count() == offers.size()) {
        bool same = true;
        for (int i = 0; i < count() && same; ++i)
            same = item(i)->text() == offers[i];
        if (same)
            return; // the same offers: the highlight stays
    }
    setUpdatesEnabled(false);
    clear();
    addItems(offers);
    setCurrentRow(-1);
    clearSelection();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& offer : offers)
        widest = std::max(widest, metrics.horizontalAdvance(offer));
    const int frame = 2 * frameWidth();
    const int rowHeight = std::max(sizeHintForRow(0), metrics.height());
    const QWidget* area = parentWidget();
    const int left = edit->x(), top = edit->geometry().bottom() + 1;
    const int width = std::min(std::max(edit->width(), widest + frame + 8), area ? area->width() - left : widest);
    const int height = std::min(rowHeight * int(offers.size()) + frame, area ? area->height() - top : 1 << 16);
    setGeometry(left, top, width, height);
    setUpdatesEnabled(true);
    raise();
    show();
}

void TOfferList::CloseOffers() {
    hide();
    clear();
}

void TOfferList::Move(int step) {
    const int rows = count();
    if (rows == 0)
        return;
    const int row = currentRow() < 0 || !currentItem()->isSelected() ? (step > 0 ? 0 : rows - 1)
                                                                     : std::clamp(currentRow() + step, 0, rows - 1);
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
}

QString TOfferList::Highlighted() const {
    const QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace tk
