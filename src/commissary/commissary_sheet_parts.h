#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class GlassIconButton;
class KitButton;
class KitDropdown;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
struct CommissaryLocation;
struct PrepLineDraft;

// Small pieces the commissary's entry sheets share.

// The Arabic label of an item category key; any unknown key reads "أخرى".
QString commissaryCategoryLabel(const QString& key);
// Whether a sheet's item list shows the item for a category chip ("all" or a category key)
// and a search text (matched in the name or the category's label, case aside).
bool commissaryItemShown(const QString& name, const QString& category, const QString& filter,
                         const QString& search);

// A number as the user typed it, of any sign (Arabic-Indic digits and the Arabic decimal
// separator read as their Latin forms); none for blank or other text.
std::optional<double> parseCommissaryNumber(const QString& text);
// A whole number of 0 or more as typed (the same digits), else none.
std::optional<qint64> parseCommissaryWholeNumber(const QString& text);

// "أدخل رقماً صالحاً.": what a field whose text is not a usable number shows.
QString commissaryInvalidNumberText();

namespace commissarySheet {
// A number, amount, weight, id, date or time joined into the commissary's Arabic text, kept
// in its own order (a minus sign would land after the digits, the parts of "PB-2026-0001"
// turn around). Display text only.
QString ltr(const QString& text);
QString ltr(qint64 number);
// A quantity and its unit, Arabic or Latin: the pair reads in the unit's direction ("12.5 kg"
// left to right, "كغ 12.5" right to left) and the number, sign included, in its own order.
QString amount(const QString& number, const QString& unit);
// A colour as a style-sheet "rgba(...)" at `opacity` (0..1).
QString rgba(const QColor& color, qreal opacity);
// A plain-text label aligned to the reading side, bold and sized as asked (0: the font's).
QLabel* textLabel(const QString& text, QWidget* parent, bool bold = false, int pixelSize = 0);
// A caption above a control.
QLabel* caption(const QString& text, QWidget* parent);
// A title's look on `label`: bold, `pixelSize` pixels, aligned to the reading side.
void setTitleLook(QLabel* label, int pixelSize);
// A bold title line.
QLabel* title(const QString& text, int pixelSize, QWidget* parent);
// A field for a number: left to right, decimal keyboard.
QLineEdit* numberField(const QString& text, QWidget* parent);
// A field error line under a control, hidden until it holds a text.
QLabel* errorLine(QWidget* parent);
void showError(QLabel* line, const QString& text);
// A small rounded tag that can be pressed.
QPushButton* tag(const QString& text, const QString& colour, QWidget* parent);
// A drag handle for the top of a sheet.
QWidget* dragHandle(QWidget* parent);
// A thin line across a sheet.
QWidget* divider(QWidget* parent);
// A caption above a field, the two in a box of their own, with the field's error line (if
// any) under it.
QWidget* captioned(QLabel* caption, QWidget* field, QWidget* parent, QLabel* error = nullptr);
QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent,
                   QLabel* error = nullptr);
// The red delete button of a line card, named `name`.
GlassIconButton* lineDeleteButton(const QString& name, QWidget* parent);
// A line's unit picker holds the units of its item, the line's own one chosen, quietly.
void fillUnitPicker(QComboBox* picker, const PrepLineDraft& line);
// A widget that leaves its layout now and is deleted once the event that removed it is done.
void discard(QWidget* widget);
// Where a prep sheet starts: the first central kitchen, else the first location (0 for none).
qint64 firstKitchenId(const QList<CommissaryLocation>& locations);
// A picker of `locations` named `name` with `chosen` selected; `picked` gets every choice.
KitDropdown* locationPicker(const QList<CommissaryLocation>& locations, qint64 chosen,
                            const QString& name, QWidget* parent,
                            std::function<void(qint64)> picked);
// The close button of a sheet's head: nothing while `sending` says a request runs, else
// `closing` and then the sheet's modal closes.
GlassIconButton* closeButton(QWidget* sheet, const QString& name, std::function<bool()> sending,
                             std::function<void()> closing);
// A sheet's footer in `column`: the error line (hidden until it holds a text) and the tall
// submit button, named `<name>Error` and `<name>Submit`; `submit` runs on a press.
struct SheetFooter {
    QLabel* error;
    KitButton* submit;
};
SheetFooter footer(QWidget* sheet, QVBoxLayout* column, const QString& name, const QString& text,
                   const QString& icon, std::function<void()> submit);
// A sheet's scrolled body named `name`: `lines` is its column, spaced 10, with room for the bar
// on the right.
QScrollArea* scrolledBody(QWidget* sheet, const QString& name, QVBoxLayout** lines);
} // namespace commissarySheet
