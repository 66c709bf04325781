#include "Unit2.h"

#include "Desktop.h"
#include "ProductInfo.h"
#include "Unit1.h"
#include "VirtualKey.h"

#include <QKeyEvent>
#include <QUrl>

TForm2* Form2 = nullptr;

namespace {

using tk::Component;
using tk::Kind;

constexpr tk::Font kWindowFont{.family = "MS Sans Serif", .pixelHeight = 11, .colour = tk::kWindowText};
constexpr tk::Font kLinkFont{.family = "MS Sans Serif", .pixelHeight = 11, .colour = tk::kTeal, .underline = true};

const Component<TForm2> kComponents[] = {
    {.row = {.name = "Label4", .kind = Kind::Label, .bounds = {24, 84, 31, 13}, .text = "E-mail:", .autoSize = true},
     .bind = tk::Bind<&TForm2::Label4>},
    {.row = {.name = "Label3", .kind = Kind::Label, .bounds = {14, 66, 36, 13}, .text = "WWW:", .autoSize = true},
     .bind = tk::Bind<&TForm2::Label3>},
    {.row = {.name = "Label2",
             .kind = Kind::Label,
             .bounds = {70, 22, 75, 13},
             .text = product::kCopyright,
             .autoSize = true},
     .bind = tk::Bind<&TForm2::Label2>},
    {.row = {.name = "Label1",
             .kind = Kind::Label,
             .bounds = {54, 66, 90, 13},
             .text = product::kWebPageText,
             .font = &kLinkFont,
             .cursor = Qt::PointingHandCursor,
             .autoSize = true},
     .bind = tk::Bind<&TForm2::Label1>,
     .onClick = &TForm2::Label1Click},
    {.row = {.name = "Label5",
             .kind = Kind::Label,
             .bounds = {59, 84, 74, 13},
             .text = product::kEmail,
             .font = &kLinkFont,
             .cursor = Qt::PointingHandCursor,
             .autoSize = true},
     .bind = tk::Bind<&TForm2::Label5>,
     .onClick = &TForm2::Label5Click},
    {.row = {.name = "Image1", .kind = Kind::Image, .bounds = {8, 8, 49, 49}, .picture = ":/pictures/icon.png"},
     .bind = tk::Bind<&TForm2::Image1>},
    {.row = {.name = "StaticText1",
             .kind = Kind::StaticText,
             .bounds = {85, 38, 48, 17},
             .text = "Freeware",
             .tabOrder = 0,
             .autoSize = true},
     .bind = tk::Bind<&TForm2::StaticText1>},
};

const tk::FormLayout<TForm2> kLayout{
    .settings = {.caption = "Varuraz Eraredurer 1.00",
                 .clientSize = {158, 108},
                 .border = tk::BorderStyle::Dialog,
                 .borderIcons = tk::SystemMenu,
                 .centred = true,
                 .visible = true,
                 .colour = tk::kButtonFace,
                 .font = kWindowFont},
    .onClose = &TForm2::FormClose,
    .components = kComponents,
};

void open(QWidget* owner, const QString& address) {
    tk::ShellExecute(owner, QStringLiteral("open"), address, QString(), QString(), tk::SW_SHOW);
}

} // namespace

const tk::FormLayout<TForm2>& Form2Layout() {
    return kLayout;
}

QString ContactMailAddress() {
    return QStringLiteral("mailto:") + QString::fromUtf8(product::kEmail) + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(product::kTitle)));
}

TForm2::TForm2() = default;

void TForm2::Load() {
    Build(*this, kLayout);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && tk::ModifiersOf(event->modifiers()) == Qt::NoModifier) {
        close();
        return;
    }
    tk::TForm::keyPressEvent(event);
}

void TForm2::Label1Click(QObject*) {
    open(this, QString::fromUtf8(product::kWebPage));
}

void TForm2::Label5Click(QObject*) {
    open(this, ContactMailAddress());
}

void TForm2::FormClose(QObject*, tk::CloseAction&) {
    if (!Form1)
        return;
    Form1->activateWindow();
    Form1->EFam->setFocus(Qt::OtherFocusReason);
}
