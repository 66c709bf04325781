#pragma once
// Forms built from layout data.
//
// A form is described by a FormLayout: its own settings (FormSettings: caption, client size, border,
// colour, font, icon), its events, and a table of Component rows in creation order, each a
// ComponentRow (name, kind, bounds, text, font, tab order, data links) with the member it is stored
// in and its events. Every part is written by name. TForm::Build turns the table into
// live components owned by the form: it makes the data sets stored as open first and has them
// start reading (TDataSet::Prepare, so that the reading runs while the controls are made), creates
// the rest in order, stores each in the form's member named by its `bind` entry, connects the
// events to the form's handlers (every call goes through tk::Dispatch), links data sources, fields
// and data-aware controls by name, then opens the data sets stored as open (a failure there is
// reported through the application object at once and the build goes on with that data set
// closed), sets the tab order and the initial focus (the tab stop first in tab order), and
// finally runs the form's create event. Pictures (the icon, the images) are read and decoded once
// per process, on threads of their own while the controls are made (see StoredPicture). The stored
// colours are drawn as Colours.h says: exactly on a light palette, readable on a dark one,
// following palette changes.
//
// A second form is another layout table plus its handlers: the machinery here is shared.

#include "Colours.h"
#include "DataSet.h"
#include "Dispatch.h"
#include "Jpeg.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace tk {

class TField;

// The character set a font asks for. Qt's fonts are Unicode, so it is kept as information (the
// widget's "charset" property) and the family is matched for the script's glyphs by fontconfig.
enum class Charset : int { Default = 1, Russian = 204 };

struct Font {
    const char* family = "MS Sans Serif"; // resolved by fontconfig
    int pixelHeight = 11;                 // character height in pixels
    bool bold = false;
    Colour colour = kWindowText;
    Charset charset = Charset::Default;
    bool underline = false;
};

enum class Kind { Label, Edit, Button, Image, StaticText, DBMemo, DBGrid, DataSet, DataSource, Field };

enum class BorderStyle {
    Single, // fixed size, ordinary window
    Dialog  // fixed size, dialog window
};
enum BorderIcon { SystemMenu = 0x1, Minimize = 0x2, Maximize = 0x4 };

// What closing a form does: nothing, hide it (a form lives as long as the application object that
// owns it), or minimise it.
enum class CloseAction { None, Hide, Minimize };

// Creates the data set of a DataSet row, with `tableName` set, owned by `owner`.
using DataSetFactory = TDataSet* (*)(QObject* owner, const QString& tableName);
template <class DataSetType> TDataSet* MakeDataSet(QObject* owner, const QString& tableName) {
    auto* dataSet = new DataSetType(owner);
    dataSet->SetTableName(tableName);
    return dataSet;
}

// What was created for a row: the object (controls, data sets, sources) or the field.
struct Created {
    QObject* object = nullptr;
    TField* field = nullptr;
};

namespace detail {
template <class M> struct MemberTraits;
template <class F, class T> struct MemberTraits<T * F::*> {
    using Form = F;
    using Type = T;
};
} // namespace detail

// Stores the created component in the form's member `Member` (a pointer of the component's type).
template <auto Member> void Bind(typename detail::MemberTraits<decltype(Member)>::Form& form, const Created& created) {
    using T = typename detail::MemberTraits<decltype(Member)>::Type;
    if constexpr (std::is_same_v<T, TField>)
        form.*Member = created.field;
    else
        form.*Member = qobject_cast<T*>(created.object);
}

// One row of a layout's component table, the part that does not depend on the form: what to create
// and how. Rows are written by name (designated initialisers); a field left out keeps its default.
struct ComponentRow {
    const char* name = "";
    Kind kind = Kind::Label;
    QRect bounds = {};                    // left, top, width, height in the client area
    const char* text = "";                // caption or text (UTF-8); a data set's table name
    const Font* font = nullptr;           // nullptr: the form's font
    const char* accessibleName = nullptr; // what a screen reader calls the control (UTF-8); nullptr: Qt's own
    int tabOrder = -1;
    bool tabStop = false;
    const char* picture = nullptr; // Image: resource path of a JPEG or PNG picture
    Qt::CursorShape cursor = Qt::ArrowCursor;
    bool autoSize = false;            // Label, StaticText: widened to its text when that is wider (see FitToText)
    const char* dataSource = nullptr; // DBMemo, DBGrid: the source's name
    const char* dataSet = nullptr;    // DataSource, Field: the data set's name
    const char* dataField = nullptr;  // DBMemo, Field: the field's name
    bool active = false;              // DataSet: stored as open
    DataSetFactory create = nullptr;  // DataSet
    bool autoEdit = false;            // DataSource
};

// A row of form F's component table: the row itself, the member of F it is stored in and the
// handlers of F its events call.
template <class F> struct Component {
    ComponentRow row;
    void (*bind)(F&, const Created&) = nullptr;
    void (F::*onClick)(QObject* Sender) = nullptr;
    void (F::*onChange)(QObject* Sender) = nullptr;
    void (F::*onKeyDown)(QObject* Sender, quint16& Key, Qt::KeyboardModifiers Shift) = nullptr;
    void (F::*onCellClick)(int Column) = nullptr;
};

// A form's own settings, written by name like the rows.
struct FormSettings {
    const char* caption = "";
    QSize clientSize = {};
    BorderStyle border = BorderStyle::Single;
    int borderIcons = SystemMenu | Minimize | Maximize;
    bool centred = true;
    bool visible = false; // shows on creation (the main form shows when the loop runs)
    Colour colour = kButtonFace;
    Font font = {};
    const char* icon = nullptr; // resource path
};

// The layout of form F: its settings, its events and its component table in creation order.
template <class F> struct FormLayout {
    FormSettings settings;
    void (F::*onCreate)(QObject* Sender) = nullptr;
    void (F::*onClose)(QObject* Sender, CloseAction& Action) = nullptr;
    std::span<const Component<F>> components = {};
};

// Widens a label (left, top and height kept) to its text's width in its own font when the text is
// wider, so none of it is cut off where the font is wider than the one the layout was drawn with;
// a narrower text keeps the stored width. Anything but a label is left alone.
inline void FitToText(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // Fractional advances count: at a scale factor above 1 a part of a pixel shows.
        const int needed = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
        label->resize(std::max(label->width(), needed), label->height());
    }
}

class TForm : public QWidget {
    Q_OBJECT
public:
    TForm();
    ~TForm() override;

    // Builds the form from its layout (see the top of this file). Called once, by the application
    // object; a derived form calls Build with its layout table.
    virtual void Load() = 0;

    // Whether the layout stores the form as visible (it then shows on creation).
    bool StoredVisible() const { return visible_; }
    // The component named `name` (a control, data set or source), nullptr when there is none.
    QObject* FindComponent(const QString& name) const;
    // The field component named `name`, nullptr when there is none.
    TField* FindField(const QString& name) const;

protected:
    template <class F> void Build(F& self, const FormLayout<F>& layout) {
        // The data sets stored as open are made first and start reading (Prepare), and the
        // pictures start being decoded, so that both run while the controls are made.
        for (const Component<F>& c : layout.components)
            if (c.row.kind == Kind::DataSet && c.row.active)
                prepare(c.row);
        PrepareStoredPicture(layout.settings.icon);
        for (const Component<F>& c : layout.components)
            PrepareStoredPicture(c.row.picture);
        begin(layout.settings);
        for (const Component<F>& c : layout.components) {
            const Created made = create(c.row);
            if (c.row.autoSize)
                FitToText(made.object);
            if (c.bind)
                c.bind(self, made);
            QObject* sender = made.object;
            if (auto h = c.onClick)
                setClick(sender, [&self, h, sender] { (self.*h)(sender); });
            if (auto h = c.onChange)
                setChange(sender, [&self, h, sender] { (self.*h)(sender); });
            if (auto h = c.onKeyDown)
                setKeyDown(sender, [&self, h, sender](quint16& key, Qt::KeyboardModifiers shift) {
                    (self.*h)(sender, key, shift);
                });
            if (auto h = c.onCellClick)
                setCellClick(sender, [&self, h](int column) { (self.*h)(column); });
        }
        if (auto h = layout.onClose)
            onClose_ = [&self, h](CloseAction& action) { (self.*h)(&self, action); };
        finish();
        if (auto h = layout.onCreate)
            Dispatch([&self, h] { (self.*h)(&self); });
    }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void begin(const FormSettings& settings);
    void prepare(const ComponentRow& row);
    Created create(const ComponentRow& row);
    void finish();
    static void setClick(QObject* control, std::function<void()> handler);
    static void setChange(QObject* control, std::function<void()> handler);
    static void setKeyDown(QObject* control, std::function<void(quint16&, Qt::KeyboardModifiers)> handler);
    static void setCellClick(QObject* control, std::function<void(int)> handler);

    struct Entry {
        ComponentRow row;
        Created made;
    };
    std::vector<Entry> entries_;
    std::vector<std::pair<const char*, TDataSet*>> prepared_; // data sets made before the rest (by name)
    const char* icon_ = nullptr;                              // the window's icon, set at the end
    std::vector<std::unique_ptr<TField>> fields_;
    std::function<void(CloseAction&)> onClose_;
    bool centred_ = true;
    bool visible_ = false;
    bool placed_ = false;
};

// The installed face a layout's family is drawn with: the family itself when it is installed, else
// for Arial and MS Sans Serif the first installed of Arial, Liberation Sans, Arimo (metric twins),
// else the family unchanged (fontconfig then picks a face). Looked up once per family per process.
QString InstalledFamily(const QString& family);

// Applies `font` to `widget`: the installed face for its family (see InstalledFamily), pixel height,
// weight, underline, colour (the text roles of the palette, see SetTextColour), the "charset" property, and the family
// the layout asks for as the "layoutFamily" property (a QString). Widgets given equal font rows share one QFont, made
// on the first use.
void ApplyFont(QWidget* widget, const Font& font);

} // namespace tk
