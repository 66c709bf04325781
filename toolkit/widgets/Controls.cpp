#include "toolkit/widgets/Controls.h"

#include "toolkit/data/DataSet.h"
#include "toolkit/widgets/Application.h"
#include "toolkit/widgets/Colours.h"
#include "toolkit/widgets/DataSetModel.h"
#include "toolkit/widgets/Jpeg.h"
#include "toolkit/widgets/VirtualKey.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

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
    connect(this, &QLineEdit::textChanged, this, [this] { fire(OnChange); });
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    quint16 key = VirtualKeyOf(*event);
    if (key && OnKeyDown) {
        fire(OnKeyDown, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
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
    Dispatch([&] {
        TDataSet* dataSet = link_.Source() ? link_.Source()->DataSet() : nullptr;
        if (!dataSet || !dataSet->Active() || dataSet->RecNo() < 0)
            return;
        const int field = dataSet->FieldIndex(field_);
        if (field >= 0)
            text = dataSet->FieldText(dataSet->RecNo(), field);
    });
    if (text != toPlainText())
        setPlainText(text);
}

TDBGridEh::TDBGridEh(QWidget* parent) : QTableView(parent), model_(new DataSetModel(this)) {
    setModel(model_);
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
    model_->SetDataSet(link_.Source() ? link_.Source()->DataSet() : nullptr);
    applyMetrics();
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
        const int column = std::max(0, currentIndex().column());
        const QModelIndex index = model_->index(row, column);
        setAutoScroll(false); // Qt would scroll it to the nearest edge first
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setAutoScroll(true);
        updateGeometries(); // the scroll range of a fresh reset is otherwise set only at the next layout
        const int across = horizontalScrollBar()->value();
        scrollTo(index, QAbstractItemView::PositionAtCenter);
        horizontalScrollBar()->setValue(across); // centre the row, not the wide column
    }
    following_ = false;
}

QModelIndex TDBGridEh::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Ctrl+Home and Ctrl+End go to the first and last headword and keep the column.
    if ((action == MoveHome || action == MoveEnd) && (modifiers & Qt::ControlModifier) && model_->rowCount() > 0) {
        const int row = action == MoveHome ? 0 : model_->rowCount() - 1;
        return model_->index(row, std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(action, modifiers);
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

} // namespace tk
