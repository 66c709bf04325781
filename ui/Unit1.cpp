#include "Unit1.h"

#include "Application.h"
#include "Search.h"
#include "Unit2.h"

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

void TForm1::Load() {
    Build(*this, kLayout);
}

void TForm1::FormCreate(QObject*) {
    EFam->SetNavigationTarget(DBGridEh1);
    DBGridEh1->SetTypingTarget(EFam);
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
    EFam->setAccessibleDescription(state == State::Pending
                                       ? QString()
                                       : QString::fromUtf8(state == State::Active ? kTypingBySystem : kTypingByKeys));
}

void TForm1::EFamChange(QObject*) {
    lookup::SearchTextChanged(EFam->text(), *ADOTable1);
}

void TForm1::EFamKeyDown(QObject*, quint16& Key, Qt::KeyboardModifiers) {
    if (lookup::KeyEmptiesSearchBox(Key))
        Form1->EFam->clear();
}

void TForm1::DBGridEh1CellClick(int) {
    Form1->EFam->clear();
}

void TForm1::Button1Click(QObject*) {
    tk::Application::Instance()->CreateForm(Form2);
}
