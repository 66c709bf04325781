#pragma once
// Unit1: the main window TForm1, its layout table and its handlers.
//
// The pipeline of a keystroke: the search box EFam changes → the handler dispatcher runs
// EFamChange → the search behaviour (lookup::SearchTextChanged) picks the volume and locates the
// text → the data set ADOTable1 moves its current row → DataSource1 tells the data-aware controls
// → the grid DBGridEh1 highlights the row and scrolls to it, the memo DBMemo1 shows its entry.
// Enter in the box and a click in the grid empty the box (EFamKeyDown, DBGridEh1CellClick).
// Up, Down, Page Up, Page Down and Ctrl+Home/End in the box move the grid's row (Down on a volume's
// last headword goes on to the next volume's first, Up on the first to the previous volume's last);
// Shift+Up/Down and Shift+Page Up/Down scroll the entry; a character typed while the grid has the focus
// goes to the box. Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel over the entry zoom the entry's text.
//
// A miss (no headword begins with the text, not even with е read as ё) shows as the box's text in
// kMissColour and its accessible description kNotInDictionary. The offers (lookup::OfferFinder: ё
// variants, dictionary forms, near headwords) show in the list Offers under the box; their index is
// read on a thread of its own from the first keystroke on, Hunspell's dictionary (for the dictionary
// forms) from the first miss on, and the offers of the text in the box show when each is ready. While the list shows,
// Down and Up move in it, Enter takes the highlighted offer (its text goes into the box, as if typed), Escape closes
// it; any other key closes it and does what it does without it.
//
// Russian typing (FormCreate): the Russian layout is switched on for this program
// (tk::ProgramKeyboardLayout); where the desktop does not let it, the box types the Russian letter
// of each key itself. Which of the two is in force shows as the box's accessible description
// (kTypingBySystem, kTypingByKeys) once the window has had the focus.
//
// The window is built from the layout table in Unit1.cpp when the application object creates it
// (tk::Application::CreateForm(Form1)); the data set opens volume "a" of db1.mdb during that
// build, and a failure there shows in the error box while the window comes up with the data set
// closed. Errors in the handlers are not caught here: they go to the error box.

#include "Controls.h"
#include "DataSet.h"
#include "Form.h"
#include "KeyboardLayout.h"
#include "Table.h"

#include <memory>

namespace lookup {
class OfferFinder;
class OfferFinderBuild;
class Morphology;
enum class SearchOutcome;
} // namespace lookup

class TForm1 : public tk::TForm {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;
    void Load() override;

    tk::TLabel* Label1 = nullptr;
    tk::TImage* Image1 = nullptr;
    tk::TLabel* Label2 = nullptr;
    tk::TLabel* Label3 = nullptr;
    tk::TLabel* Label4 = nullptr;
    tk::TLabel* Label5 = nullptr;
    tk::TEdit* EFam = nullptr;
    tk::TDBMemo* DBMemo1 = nullptr;
    tk::TButton* Button1 = nullptr;
    tk::TDBGridEh* DBGridEh1 = nullptr;
    lookup::TADOTable* ADOTable1 = nullptr;
    tk::TDataSource* DataSource1 = nullptr;
    tk::TField* ADOTable1ogl = nullptr;
    tk::TField* ADOTable1baza = nullptr;
    tk::ProgramKeyboardLayout* KeyboardLayout = nullptr; // from FormCreate on
    tk::TOfferList* Offers = nullptr;                    // from FormCreate on
    // Whether the offers' index is ready (it is read after the first keystroke).
    bool OffersReady() const { return finder_ != nullptr; }

    void FormCreate(QObject* Sender);
    void EFamChange(QObject* Sender);
    void EFamKeyDown(QObject* Sender, quint16& Key, Qt::KeyboardModifiers Shift);
    void DBGridEh1CellClick(int Column);
    void Button1Click(QObject* Sender);
    void DBGridEh1PastEnd(int Direction);

private:
    void keyboardLayoutState(tk::ProgramKeyboardLayout::State state);
    void showMiss(bool miss);
    void describeBox();
    void refreshOffers();
    bool offersKey(quint16& key, Qt::KeyboardModifiers shift);
    void takeOffer(const QString& offer);
    void dismissOffers(); // closed by the user: a key, the box losing the focus
    void startOffers();
    void offersArrived();

    bool miss_ = false;
    bool offersClosed_ = false; // by a key, for the text in the box
    QMetaObject::Connection focusLink_;
    QString typingDescription_;
    lookup::SearchOutcome outcome_{}; // of the last change

    lookup::OfferFinderBuild* offerBuild_ = nullptr; // the index, from the first keystroke
    lookup::OfferFinderBuild* formsBuild_ = nullptr; // Hunspell's dictionary, from the first miss
    std::unique_ptr<lookup::OfferFinder> finder_;
    std::shared_ptr<const lookup::Morphology> forms_; // loaded before the index was ready
};

// The search box's accessible description once the way of Russian typing is decided: the desktop's
// layout switched to Russian, or the box typing the Russian letter of each key.
inline constexpr const char* kTypingBySystem = "раскладка: русская (системная)";
inline constexpr const char* kTypingByKeys = "раскладка: русская (по клавишам)";
// The box's accessible description while its text is not in the dictionary, and the colour of its
// text then (dark red: 6:1 on a white box; moved in lightness on a dark palette like every colour).
inline constexpr const char* kNotInDictionary = "нет в словаре";
inline constexpr tk::Colour kMissColour = tk::Rgb(176, 0, 0);

// The main window, recorded by the application object when it creates it.
extern TForm1* Form1;

// The main window's layout: its settings and components in creation order.
const tk::FormLayout<TForm1>& Form1Layout();
