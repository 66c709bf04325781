#include "Form.h"

#include "Application.h"
#include "Controls.h"
#include "Jpeg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QScreen>

#include <algorithm>
#include <map>
#include <tuple>

namespace tk {

namespace {

template <class Control> Control* withText(Control* control, const QString& text) {
    control->setText(text);
    return control;
}

} // namespace

QString InstalledFamily(const QString& family) {
    static QHash<QString, QString> resolved;
    if (const auto it = resolved.constFind(family); it != resolved.constEnd())
        return *it;
    // The installed families as they are, without fontconfig's aliases: resolving an alias
    // (QFontDatabase::hasFamily does) costs a substitution pass over the whole configuration.
    const QStringList installed = QFontDatabase::families();
    const auto isInstalled = [&](const QString& name) { return installed.contains(name, Qt::CaseInsensitive); };
    QString face = family;
    if (!isInstalled(family)) {
        // The old bitmap face is not on Linux desktops; fontconfig would give the wider default sans,
        // which overflows the labels laid out for it. Arial's metric twins are the closer match, and
        // naming one saves fontconfig's sorted fallback search for a family that is not there.
        const bool arialLike = family.compare(u"Arial", Qt::CaseInsensitive) == 0 ||
                               family.compare(u"MS Sans Serif", Qt::CaseInsensitive) == 0;
        if (arialLike)
            for (const QString& twin :
                 {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")})
                if (isInstalled(twin)) {
                    face = twin;
                    break;
                }
    }
    resolved.insert(family, face);
    return face;
}

namespace {

// The fonts made so far, one per distinct family, height, weight and underline; they share their
// engines. Emptied with the application object, which owns the font cache they point into.
QFont layoutFont(const Font& font) {
    using Key = std::tuple<QByteArray, int, bool, bool>;
    static std::map<Key, QFont> made;
    if (made.empty())
        qAddPostRoutine([] { made.clear(); });
    Key key{QByteArray(font.family), font.pixelHeight, font.bold, font.underline};
    auto it = made.find(key);
    if (it == made.end()) {
        QFont f(InstalledFamily(QString::fromUtf8(font.family)));
        f.setPixelSize(font.pixelHeight);
        f.setBold(font.bold);
        f.setUnderline(font.underline);
        it = made.emplace(std::move(key), f).first;
    }
    return it->second;
}

} // namespace

void ApplyFont(QWidget* widget, const Font& font) {
    widget->setFont(layoutFont(font));
    SetTextColour(widget, font.colour);
    widget->setProperty("charset", static_cast<int>(font.charset));
    widget->setProperty("layoutFamily", QString::fromUtf8(font.family));
}

TForm::TForm() : QWidget(nullptr) {}

TForm::~TForm() {
    // Data-aware controls go before the data sets and sources they listen to.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->row.kind != Kind::DataSet && it->row.kind != Kind::DataSource && it->made.object)
            delete it->made.object;
}

QObject* TForm::FindComponent(const QString& name) const {
    for (const Entry& e : entries_)
        if (QString::fromUtf8(e.row.name) == name)
            return e.made.object;
    return nullptr;
}

TField* TForm::FindField(const QString& name) const {
    for (const Entry& e : entries_)
        if (QString::fromUtf8(e.row.name) == name)
            return e.made.field;
    return nullptr;
}

void TForm::begin(const FormSettings& settings) {
    setWindowTitle(QString::fromUtf8(settings.caption));
    Qt::WindowFlags flags = (settings.border == BorderStyle::Dialog ? Qt::Dialog : Qt::Window) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (settings.borderIcons & SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (settings.borderIcons & Minimize && settings.border != BorderStyle::Dialog)
        flags |= Qt::WindowMinimizeButtonHint;
    if (settings.borderIcons & Maximize && settings.border != BorderStyle::Dialog)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setFixedSize(settings.clientSize);
    ApplyFont(this, settings.font);
    SetGroundColour(this, settings.colour);
    setAutoFillBackground(true);
    icon_ = settings.icon; // set once the controls are made: its picture is decoded meanwhile
    centred_ = settings.centred;
    visible_ = settings.visible;
}

void TForm::prepare(const ComponentRow& row) {
    TDataSet* dataSet = row.create(this, QString::fromUtf8(row.text));
    prepared_.emplace_back(row.name, dataSet);
    if (dataSet)
        Dispatch([dataSet] { dataSet->Prepare(); });
}

Created TForm::create(const ComponentRow& row) {
    Created made;
    QWidget* widget = nullptr;
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case Kind::Label:
        widget = withText(new TLabel(this), text);
        break;
    case Kind::StaticText:
        widget = withText(new TStaticText(this), text);
        break;
    case Kind::Edit:
        widget = withText(new TEdit(this), text);
        break;
    case Kind::Button:
        widget = withText(new TButton(this), text);
        break;
    case Kind::Image: {
        auto* image = new TImage(this);
        if (row.picture)
            image->SetPicture(StoredPicture(row.picture));
        widget = image;
        break;
    }
    case Kind::DBMemo: {
        auto* memo = new TDBMemo(this);
        memo->SetDataField(QString::fromUtf8(row.dataField ? row.dataField : ""));
        widget = memo;
        break;
    }
    case Kind::DBGrid:
        widget = new TDBGridEh(this);
        break;
    case Kind::DataSet: {
        const auto early = std::find_if(prepared_.begin(), prepared_.end(),
                                        [&](const auto& p) { return qstrcmp(p.first, row.name) == 0; });
        made.object = early != prepared_.end() ? early->second : row.create(this, text);
        break;
    }
    case Kind::DataSource: {
        auto* source = new TDataSource(this);
        source->AutoEdit = row.autoEdit;
        made.object = source;
        break;
    }
    case Kind::Field:
        break; // linked to its data set in finish()
    }
    if (widget) {
        widget->setGeometry(row.bounds);
        if (row.font)
            ApplyFont(widget, *row.font);
        if (row.cursor != Qt::ArrowCursor) // the default; setting it would load the cursor theme at start
            widget->setCursor(row.cursor);
        if (row.accessibleName)
            widget->setAccessibleName(QString::fromUtf8(row.accessibleName));
        widget->setFocusPolicy(
            row.tabStop
                ? Qt::StrongFocus
                : (qobject_cast<TLabel*>(widget) || qobject_cast<TImage*>(widget) ? Qt::NoFocus : Qt::ClickFocus));
        made.object = widget;
    }
    if (made.object)
        made.object->setObjectName(QString::fromUtf8(row.name));
    if (row.kind == Kind::Field) {
        fields_.push_back(std::make_unique<TField>(nullptr, QString::fromUtf8(row.dataField ? row.dataField : "")));
        made.field = fields_.back().get();
    }
    entries_.push_back({row, made});
    return made;
}

void TForm::finish() {
    auto named = [this](const char* name) { return name ? FindComponent(QString::fromUtf8(name)) : nullptr; };
    for (Entry& e : entries_) {
        switch (e.row.kind) {
        case Kind::DataSource:
            static_cast<TDataSource*>(e.made.object)->SetDataSet(qobject_cast<TDataSet*>(named(e.row.dataSet)));
            break;
        case Kind::Field:
            *e.made.field = TField(qobject_cast<TDataSet*>(named(e.row.dataSet)), e.made.field->FieldName());
            break;
        case Kind::DBMemo:
            static_cast<TDBMemo*>(e.made.object)->SetDataSource(qobject_cast<TDataSource*>(named(e.row.dataSource)));
            break;
        case Kind::DBGrid:
            static_cast<TDBGridEh*>(e.made.object)->SetDataSource(qobject_cast<TDataSource*>(named(e.row.dataSource)));
            break;
        default:
            break;
        }
    }
    for (Entry& e : entries_)
        if (e.row.kind == Kind::DataSet && e.row.active) {
            auto* dataSet = static_cast<TDataSet*>(e.made.object);
            Dispatch([dataSet] { dataSet->Open(); });
        }

    // Every control with a tab order is in the chain, tab stop or not: Tab skips a control that is
    // no stop, but from one the user clicked into it goes on to the next control in the order.
    std::vector<const Entry*> chain;
    for (const Entry& e : entries_)
        if (e.row.tabOrder >= 0 && qobject_cast<QWidget*>(e.made.object))
            chain.push_back(&e);
    std::stable_sort(chain.begin(), chain.end(),
                     [](const Entry* a, const Entry* b) { return a->row.tabOrder < b->row.tabOrder; });
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(static_cast<QWidget*>(chain[i - 1]->made.object), static_cast<QWidget*>(chain[i]->made.object));
    const auto first = std::find_if(chain.begin(), chain.end(), [](const Entry* e) { return e->row.tabStop; });
    if (first != chain.end())
        static_cast<QWidget*>((*first)->made.object)->setFocus(Qt::OtherFocusReason);

    if (icon_) {
        const QImage image = StoredPicture(icon_);
        if (!image.isNull())
            setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

void TForm::setClick(QObject* control, std::function<void()> handler) {
    if (auto* c = qobject_cast<TLabel*>(control))
        c->OnClick = std::move(handler);
    else if (auto* c = qobject_cast<TButton*>(control))
        c->OnClick = std::move(handler);
    else if (auto* c = qobject_cast<TImage*>(control))
        c->OnClick = std::move(handler);
}

void TForm::setChange(QObject* control, std::function<void()> handler) {
    if (auto* c = qobject_cast<TEdit*>(control))
        c->OnChange = std::move(handler);
}

void TForm::setKeyDown(QObject* control, std::function<void(quint16&, Qt::KeyboardModifiers)> handler) {
    if (auto* c = qobject_cast<TEdit*>(control))
        c->OnKeyDown = std::move(handler);
}

void TForm::setCellClick(QObject* control, std::function<void(int)> handler) {
    if (auto* c = qobject_cast<TDBGridEh*>(control))
        c->OnCellClick = std::move(handler);
}

void TForm::showEvent(QShowEvent* event) {
    if (!placed_ && centred_) {
        placed_ = true;
        if (QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    Application* app = Application::Instance();
    const bool main = app && app->MainForm() == this;
    CloseAction action = CloseAction::Hide;
    if (onClose_)
        Dispatch([&] { onClose_(action); });
    switch (action) {
    case CloseAction::None:
        event->ignore();
        return;
    case CloseAction::Minimize:
        event->ignore();
        showMinimized();
        return;
    case CloseAction::Hide:
        event->accept();
        if (main)
            app->Terminate();
        return;
    }
}

} // namespace tk
