#pragma once
// Unit2: the About window TForm2, its layout table and its handlers.
//
// The main window's "?" button creates one through the application object
// (tk::Application::CreateForm(Form2)), which owns it until the program ends; the layout stores it
// as visible, so it shows at once, modeless, centred on the screen. Every click makes another one;
// Form2 points at the last. It shows the product's title and version, the icon, the copyright
// line, "Freeware" and two links (ui/ProductInfo.h): the web page and the contact e-mail address,
// each opened through the desktop's launcher (tk::ShellExecute), whose failures show nothing.
// Closing the window (also by Escape) hides it (it is not destroyed) and gives the focus back to the
// main window's search box.

#include "Controls.h"
#include "Form.h"

#include <QString>

class TForm2 : public tk::TForm {
    Q_OBJECT
public:
    TForm2();
    void Load() override;

    tk::TLabel* Label4 = nullptr;
    tk::TLabel* Label3 = nullptr;
    tk::TLabel* Label2 = nullptr;
    tk::TLabel* Label1 = nullptr;
    tk::TLabel* Label5 = nullptr;
    tk::TImage* Image1 = nullptr;
    tk::TStaticText* StaticText1 = nullptr;

    // Opens the product's web page.
    void Label1Click(QObject* Sender);
    // Opens a new message to the contact address with the product title as its subject.
    void Label5Click(QObject* Sender);
    // Gives the focus to Form1's search box, its text unchanged; Action stays as it comes (the
    // window is hidden).
    void FormClose(QObject* Sender, tk::CloseAction& Action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The last About window created, recorded by the application object.
extern TForm2* Form2;

// The About window's layout: its settings and components in creation order.
const tk::FormLayout<TForm2>& Form2Layout();

// The address Label5Click opens: "mailto:", the contact address as it is, "?subject=" and the
// product title percent-encoded in UTF-8 (a mailto address is a URI, and the desktop's launcher
// takes URIs: a raw space would not be valid there), so "Dazediv%20Izovoruviz".
QString ContactMailAddress();
