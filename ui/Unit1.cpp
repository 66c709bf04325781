#include "Unit1.h"

#include "Application.h"
#include "Offers.h"
#include "Search.h"
#include "Unit2.h"
#include "VirtualKey.h"

#include <QApplication>
#include <QScrollBar>
#include <QShortcut>

TForm1* Form1 = nullptr;

namespace {

using tk::Component;
using tk::Kind;

constexpr tk::Font kArial11{
    .family = "Arial", .pixelHeight = 11, .bold = true, .colour = tk::kTeal, .charset = tk::Charset::Russian};
constexpr tk::Font kArial12{
    .family = "Arial", .pixelHeight = 12, .bold = true, .colour = tk::kTeal, .charset = tk::Charset::Russian};
constexpr tk::Font kSansSerif11{.family = "MS Sans Serif", .pixelHeight = 11, .colour = tk::kWindowText};
constexpr tk::Font kButtonFont{.family = "Arial", .pixelHeight = 11, .colour = tk::kBlack};

const Component<TForm1> kComponents[] = {
    {.row = {.name = "Label1",
             .kind = Kind::Label,
             .bounds = {8, 114, 35, 13},
             .text = "Поиск:",
             .font = &kSansSerif11,
             .autoSize = true},
     .bind = tk::Bind<&TForm1::Label1>},
    {.row = {.name = "Image1",
             .kind = Kind::Image,
             .bounds = {16, 16, 65, 73},
             .accessibleName = "Логотип словаря",
             .picture = ":/pictures/logo.jpg"},
     .bind = tk::Bind<&TForm1::Image1>},
    {.row = {.name = "Label2",
             .kind = Kind::Label,
             .bounds = {101, 23, 63, 14},
             .text = "ТОЛКОВЫЙ",
             .font = &kArial11,
             .autoSize = true},
     .bind = tk::Bind<&TForm1::Label2>},
    {.row = {.name = "Label3",
             .kind = Kind::Label,
             .bounds = {107, 41, 54, 14},
             .text = "СЛОВАРЬ",
             .font = &kArial11,
             .autoSize = true},
     .bind = tk::Bind<&TForm1::Label3>},
    {.row = {.name = "Label4",
             .kind = Kind::Label,
             .bounds = {104, 58, 59, 14},
             .text = "РУССКОГО",
             .font = &kArial11,
             .autoSize = true},
     .bind = tk::Bind<&TForm1::Label4>},
    {.row = {.name = "Label5",
             .kind = Kind::Label,
             .bounds = {114, 73, 40, 14},
             .text = "ЯЗЫКА",
             .font = &kArial11,
             .autoSize = true},
     .bind = tk::Bind<&TForm1::Label5>},
    {.row = {.name = "EFam",
             .kind = Kind::Edit,
             .bounds = {48, 111, 153, 23},
             .font = &kArial12,
             .accessibleName = "Поиск",
             .tabOrder = 0,
             .tabStop = true},
     .bind = tk::Bind<&TForm1::EFam>,
     .onChange = &TForm1::EFamChange,
     .onKeyDown = &TForm1::EFamKeyDown},
    {.row = {.name = "DBMemo1",
             .kind = Kind::DBMemo,
             .bounds = {8, 148, 385, 129},
             .font = &kArial12,
             .accessibleName = "Текст статьи",
             .tabOrder = 1,
             .tabStop = false,
             .dataSource = "DataSource1",
             .dataField = "baza"},
     .bind = tk::Bind<&TForm1::DBMemo1>},
    {.row = {.name = "Button1",
             .kind = Kind::Button,
             .bounds = {377, 286, 16, 15},
             .text = "?",
             .font = &kButtonFont,
             .accessibleName = "О программе",
             .tabOrder = 2,
             .tabStop = false},
     .bind = tk::Bind<&TForm1::Button1>,
     .onClick = &TForm1::Button1Click},
    {.row = {.name = "DBGridEh1",
             .kind = Kind::DBGrid,
             .bounds = {216, 12, 177, 123},
             .font = &kArial11,
             .accessibleName = "Список заголовков",
             .tabOrder = 3,
             .tabStop = true,
             .dataSource = "DataSource1"},
     .bind = tk::Bind<&TForm1::DBGridEh1>,
     .onCellClick = &TForm1::DBGridEh1CellClick},
    {.row = {.name = "ADOTable1",
             .kind = Kind::DataSet,
             .text = "a",
             .active = true,
             .create = &tk::MakeDataSet<lookup::TADOTable>},
     .bind = tk::Bind<&TForm1::ADOTable1>},
    {.row = {.name = "ADOTable1ogl", .kind = Kind::Field, .dataSet = "ADOTable1", .dataField = "ogl"},
     .bind = tk::Bind<&TForm1::ADOTable1ogl>},
    {.row = {.name = "ADOTable1baza", .kind = Kind::Field, .dataSet = "ADOTable1", .dataField = "baza"},
     .bind = tk::Bind<&TForm1::ADOTable1baza>},
    {.row = {.name = "DataSource1", .kind = Kind::DataSource, .dataSet = "ADOTable1", .autoEdit = false},
     .bind = tk::Bind<&TForm1::DataSource1>},
};

const tk::FormLayout<TForm1> kLayout{
    .settings = {.caption = "Л. В. Тальмиров и Е. К. Орнескова. Толковый словарь русского языка",
                 .clientSize = {399, 306},
                 .border = tk::BorderStyle::Single,
                 .borderIcons = tk::SystemMenu | tk::Minimize,
                 .centred = true,
                 .colour = tk::kButtonFace,
                 .font = kArial11,
                 .icon = ":/pictures/icon.png"},
    .onCreate = &TForm1::FormCreate,
    .components = kComponents,
};

} // namespace

const tk::FormLayout<TForm1>& Form1Layout() {
    return kLayout;
}

TForm1::TForm1() = default;
TForm1::~TForm1() {
    disconnect(focusLink_); // the controls, destroyed after this, give up the focus on the way
}

void TForm1::Load() {
    Build(*this, kLayout);
}

void TForm1::FormCreate(QObject*) {
    EFam->SetNavigationTarget(DBGridEh1);
    DBGridEh1->SetTypingTarget(EFam);
    DBGridEh1->OnPastEnd = [this](int direction) { DBGridEh1PastEnd(direction); };
    Offers = new tk::TOfferList(this);
    Offers->setObjectName(QStringLiteral("Offers"));
    Offers->setAccessibleName(QStringLiteral("Похожие слова"));
    Offers->setFont(EFam->font());
    tk::SetTextColour(Offers, tk::kTeal);
    Offers->OnTake = [this](const QString& offer) { takeOffer(offer); };
    // The offers belong to the box: they go when it loses the focus (Tab, a click in the list of headwords).
    focusLink_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old == EFam && Offers->isVisible())
            dismissOffers();
    });
    const auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, std::move(action));
    };
    shortcut(QKeySequence::ZoomIn, [this] { DBMemo1->ZoomBy(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { DBMemo1->ZoomBy(1); });
    shortcut(QKeySequence::ZoomOut, [this] { DBMemo1->ZoomBy(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { DBMemo1->SetZoom(100); });
    KeyboardLayout =
        new tk::ProgramKeyboardLayout(QStringLiteral("00000419"), this, [this] { return window()->windowHandle(); });
    connect(KeyboardLayout, &tk::ProgramKeyboardLayout::Decided, this,
            [this](tk::ProgramKeyboardLayout::State state) { keyboardLayoutState(state); });
    keyboardLayoutState(KeyboardLayout->GetState());
}

void TForm1::keyboardLayoutState(tk::ProgramKeyboardLayout::State state) {
    using State = tk::ProgramKeyboardLayout::State;
    EFam->SetTypingLayout(state == State::Unavailable ? tk::TEdit::TypingLayout::RussianByPosition
                                                      : tk::TEdit::TypingLayout::AsKeyboard);
    typingDescription_ = state == State::Pending
                             ? QString()
                             : QString::fromUtf8(state == State::Active ? kTypingBySystem : kTypingByKeys);
    describeBox();
}

void TForm1::describeBox() {
    EFam->setAccessibleDescription(miss_ ? QString::fromUtf8(kNotInDictionary) : typingDescription_);
}

void TForm1::showMiss(bool miss) {
    if (miss == miss_)
        return;
    miss_ = miss;
    tk::SetTextColour(EFam, miss ? kMissColour : tk::kTeal);
    describeBox();
}

void TForm1::EFamChange(QObject*) {
    offersClosed_ = false;
    outcome_ = lookup::SearchTextChanged(EFam->text(), *ADOTable1);
    showMiss(outcome_ == lookup::SearchOutcome::Miss);
    startOffers();
    refreshOffers();
}

void TForm1::startOffers() {
    if (!offerBuild_ && outcome_ != lookup::SearchOutcome::Empty) {
        offerBuild_ = new lookup::OfferFinderBuild(ADOTable1->DatabaseFile(), QString(), this);
        connect(offerBuild_, &lookup::OfferFinderBuild::Ready, this, [this] {
            finder_ = offerBuild_->Take();
            offersArrived();
        });
    }
    if (!formsBuild_ && outcome_ == lookup::SearchOutcome::Miss) {
        formsBuild_ = new lookup::OfferFinderBuild(QString(), lookup::Morphology::SystemDictionary(), this);
        connect(formsBuild_, &lookup::OfferFinderBuild::Ready, this, [this] {
            forms_ = formsBuild_->Take()->GetMorphology();
            offersArrived();
        });
    }
}

void TForm1::offersArrived() {
    if (finder_ && forms_) // the index and Hunspell's dictionary come apart: joined once both are here
        finder_->SetMorphology(std::move(forms_));
    if (!offersClosed_) // a list the user closed stays closed until the text changes
        refreshOffers();
}

void TForm1::refreshOffers() {
    const QString text = lookup::SearchText(EFam->text());
    if (!finder_ || text.isEmpty() || outcome_ == lookup::SearchOutcome::Empty) {
        Offers->CloseOffers();
        return;
    }
    Offers->ShowOffers(finder_->Offers(text, outcome_ == lookup::SearchOutcome::Miss, ADOTable1->TableName()), EFam);
}

void TForm1::dismissOffers() {
    Offers->CloseOffers();
    offersClosed_ = true;
}

void TForm1::takeOffer(const QString& offer) {
    Offers->CloseOffers();
    EFam->setText(offer);
    EFam->setFocus(Qt::OtherFocusReason);
}

bool TForm1::offersKey(quint16& key, Qt::KeyboardModifiers shift) {
    const bool plain = tk::ModifiersOf(shift) == Qt::NoModifier;
    switch (key) {
    case tk::VK_DOWN:
    case tk::VK_UP:
        if (!plain)
            break;
        Offers->Move(key == tk::VK_DOWN ? 1 : -1);
        key = 0;
        return true;
    case tk::VK_RETURN:
        if (const QString offer = Offers->Highlighted(); !offer.isEmpty()) {
            key = 0;
            takeOffer(offer);
            return true;
        }
        break;
    case tk::VK_ESCAPE:
        dismissOffers();
        key = 0;
        return true;
    case tk::VK_SHIFT:
    case tk::VK_CONTROL:
    case tk::VK_MENU:
        return true; // a modifier alone is not a key of its own
    default:
        break;
    }
    dismissOffers();
    return false;
}

void TForm1::EFamKeyDown(QObject*, quint16& Key, Qt::KeyboardModifiers Shift) {
    if (Offers->isVisible() && offersKey(Key, Shift))
        return;
    if (tk::ModifiersOf(Shift) == Qt::ShiftModifier) {
        using Slider = QAbstractSlider;
        const Slider::SliderAction scroll = Key == tk::VK_PRIOR  ? Slider::SliderPageStepSub
                                            : Key == tk::VK_NEXT ? Slider::SliderPageStepAdd
                                            : Key == tk::VK_UP   ? Slider::SliderSingleStepSub
                                            : Key == tk::VK_DOWN ? Slider::SliderSingleStepAdd
                                                                 : Slider::SliderNoAction;
        if (scroll != Slider::SliderNoAction) {
            DBMemo1->verticalScrollBar()->triggerAction(scroll);
            Key = 0;
            return;
        }
    }
    if (lookup::KeyEmptiesSearchBox(Key))
        Form1->EFam->Empty();
}

void TForm1::DBGridEh1CellClick(int) {
    Form1->EFam->Empty();
}

void TForm1::DBGridEh1PastEnd(int Direction) {
    lookup::StepAcrossVolumes(*ADOTable1, Direction);
}

void TForm1::Button1Click(QObject*) {
    tk::Application::Instance()->CreateForm(Form2);
}
