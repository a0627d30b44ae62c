/*
 * Supplies the text rules and small widget builders from which the commissary's entry sheets are
 * put together. Typed numbers pass through one digit normaliser before Qt parses them, while
 * numbers on display go the other way and are wrapped in direction runs so that Arabic text around
 * them does not reorder them. The builders keep no state between calls: each makes its widget
 * under the parent it is given, Qt's parent ownership frees it, and behaviour comes in as
 * callbacks. The labels are set to plain text, so a name that contains markup is shown literally.
 */
#include "commissary/commissary_sheet_parts.h"

#include "commissary/commissary_modal.h"
#include "commissary/prep_line_draft.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_form.h"
#include "design_system/reading_alignment.h"

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// auditCategoryLabel in the audit tab holds the same keys and wording, so a new category has to go
// into both to read the same everywhere.
QString commissaryCategoryLabel(const QString& key) {
    if (key == QLatin1String("food_raw"))
        return QStringLiteral("لحوم ومواد خام");
    if (key == QLatin1String("prepared_food"))
        return QStringLiteral("تجهيز وصوصات");
    if (key == QLatin1String("packaging"))
        return QStringLiteral("مطبوعات وتغليف");
    return QStringLiteral("أخرى");
}

bool commissaryItemShown(const QString& name, const QString& category, const QString& filter,
                         const QString& search) {
    // The category test is exact: an item with an unknown key passes only under "all" or a filter
    // equal to that key, even though its label is shared by other unknown keys.
    if (filter != QLatin1String("all") && filter != category)
        return false;
    const QString needle = search.trimmed().toLower();
    // Only the name needs lowering, since the labels are Arabic and have no case. A search of
    // nothing but spaces trims to empty and lets the item through.
    return needle.isEmpty() || name.toLower().contains(needle) ||
           commissaryCategoryLabel(category).contains(needle);
}

namespace {

// Maps a digit by its distance from the zero of its block: U+0663 lies 3 past U+0660 and becomes
// '3', and the block at U+06F0 works the same way. Other characters pass unchanged, so that
// letters and stray signs are left for the number parser to refuse.
QString latinDigits(const QString& text) {
    QString latin;
    for (const QChar c : text.trimmed()) {
        const ushort u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            latin.append(QChar('0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            latin.append(QChar('0' + (u - 0x06F0)));
        else if (u == 0x066B)
            latin.append(QLatin1Char('.'));
        else
            latin.append(c);
    }
    return latin;
}

} // namespace

std::optional<double> parseCommissaryNumber(const QString& text) {
    const QString latin = latinDigits(text);
    if (latin.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = latin.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value; // no "-0"
}

std::optional<qint64> parseCommissaryWholeNumber(const QString& text) {
    const QString latin = latinDigits(text);
    if (latin.isEmpty())
        return std::nullopt;
    bool ok = false;
    // toLongLong clears ok for a fraction such as "5.0", for "1e3" and for a number too large for
    // 64 bits, so all of these end as none and are not rounded or cut.
    const qint64 value = latin.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

QString commissaryInvalidNumberText() {
    return QStringLiteral("أدخل رقماً صالحاً.");
}

namespace commissarySheet {

QString ltr(const QString& text) {
    return leftToRightRun(text, Qt::RightToLeft);
}

QString ltr(qint64 number) {
    return ltr(QString::number(number));
}

// The number is wrapped before it is joined to the unit, so the outer run settles only the order
// of the pair. An empty unit returns before the join, which would leave a trailing space.
QString amount(const QString& number, const QString& unit) {
    if (unit.isEmpty())
        return ltr(number);
    return isolatedRun(ltr(number) + QLatin1Char(' ') + unit, Qt::RightToLeft);
}

// The alpha held by `color` itself is ignored; only `opacity` decides.
QString rgba(const QColor& color, qreal opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(opacity);
}

QLabel* textLabel(const QString& text, QWidget* parent, bool bold, int pixelSize) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(bold);
    // QFont refuses a pixel size of zero or less with a warning, so the default 0 must not reach
    // it.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    alignToReading(label);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("kitRole", QStringLiteral("caption"));
    alignToReading(label);
    return label;
}

void setTitleLook(QLabel* label, int pixelSize) {
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    alignToReading(label);
}

QLabel* title(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTitleLook(label, pixelSize);
    return label;
}

// No validator is set, and the input hint only guides on-screen keyboards. Any text can still
// arrive, so whoever reads the field has to parse it and handle none.
QLineEdit* numberField(const QString& text, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setLayoutDirection(Qt::LeftToRight);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

QLabel* errorLine(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setProperty("kitRole", QStringLiteral("fieldError"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setVisible(false);
    alignToReading(line);
    return line;
}

// An empty text clears and hides the line in one call, and a hidden line takes no room in its
// layout.
void showError(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

QPushButton* tag(const QString& text, const QString& colour, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // `colour` fills both rgba(%1,0.14) and rgb(%1), so it must be three bare channels such as
    // "16,185,129"; a "#" name would break both rules.
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1,0.14); color: rgb(%1); "
                                         "border: none; border-radius: 8px; padding: 3px 10px; "
                                         "font-weight: bold; }")
                              .arg(colour));
    return button;
}

QWidget* dragHandle(QWidget* parent) {
    auto* handle = new QFrame(parent);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(
        QStringLiteral("background: rgba(128,128,128,0.45); border-radius: 2px;"));
    return handle;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Moving the caption, field and error line into `box` gives them one owner: hiding or deleting the
// box takes all of them along.
QWidget* captioned(QLabel* caption, QWidget* field, QWidget* parent, QLabel* error) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption->setParent(box);
    column->addWidget(caption);
    field->setParent(box);
    column->addWidget(field);
    if (error) {
        error->setParent(box);
        column->addWidget(error);
    }
    return box;
}

QWidget* captioned(const QString& caption, QWidget* field, QWidget* parent, QLabel* error) {
    // The parameter hides the function of the same name, hence the qualified call.
    return captioned(commissarySheet::caption(caption, parent), field, parent, error);
}

GlassIconButton* lineDeleteButton(const QString& name, QWidget* parent) {
    auto* button = new GlassIconButton(QStringLiteral("delete"), QStringLiteral("حذف"), parent);
    button->setObjectName(name);
    button->setIconColor(QColor::fromRgba(KitColors::red));
    button->setFlat(true);
    button->setDiameter(30);
    button->setIconPixelSize(18);
    return button;
}

void fillUnitPicker(QComboBox* picker, const PrepLineDraft& line) {
    // Clearing and refilling move the current index; with signals blocked, listeners do not take
    // those moves for a choice by the user.
    const QSignalBlocker quiet(picker);
    picker->clear();
    for (const CommissaryUnitOption& unit : line.item.availableUnits())
        picker->addItem(unit.unitName);
    // findText gives -1 when the line's unit is not offered, and max turns that into the first
    // entry. In an empty picker index 0 does not exist, so nothing is selected.
    picker->setCurrentIndex(std::max(0, int(picker->findText(line.unit.unitName))));
}

// A delete button can ask for this from its own click, when a plain delete would destroy the
// sender while its handler is still running.
void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

qint64 firstKitchenId(const QList<CommissaryLocation>& locations) {
    const auto kitchen =
        std::find_if(locations.begin(), locations.end(), [](const CommissaryLocation& l) {
            return l.type == QLatin1String("commissary");
        });
    if (kitchen != locations.end())
        return kitchen->id;
    return locations.isEmpty() ? 0 : locations.first().id;
}

KitDropdown* locationPicker(const QList<CommissaryLocation>& locations, qint64 chosen,
                            const QString& name, QWidget* parent,
                            std::function<void(qint64)> picked) {
    auto* list = new KitDropdown({}, parent);
    QComboBox* box = list->comboBox();
    box->setObjectName(name);
    // The ids run parallel to the rows of the box, so the handler can turn an index into an id. It
    // keeps copies of the list and the callback because both must outlive this function.
    QList<qint64> ids;
    for (const CommissaryLocation& location : locations) {
        box->addItem(location.displayName(), location.id);
        ids.append(location.id);
    }
    // An id that is not in the list falls back to the first row. The selection is made before the
    // signal is connected, so building the picker does not call `picked`.
    box->setCurrentIndex(std::max(0, int(box->findData(chosen))));
    QObject::connect(box, &QComboBox::currentIndexChanged, list, [ids, picked](int index) {
        if (index >= 0 && index < ids.size())
            picked(ids[index]);
    });
    return list;
}

GlassIconButton* closeButton(QWidget* sheet, const QString& name, std::function<bool()> sending,
                             std::function<void()> closing) {
    auto* button = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"), sheet);
    button->setObjectName(name);
    QObject::connect(button, &QAbstractButton::clicked, sheet, [sheet, sending, closing] {
        if (sending && sending())
            return;
        if (closing)
            closing();
        // The modal is looked up at the press and not when the button is made, and a sheet that
        // sits in none simply stays open.
        if (CommissaryModal* modal = CommissaryModal::of(sheet))
            modal->closeOverlay();
    });
    return button;
}

SheetFooter footer(QWidget* sheet, QVBoxLayout* column, const QString& name, const QString& text,
                   const QString& icon, std::function<void()> submit) {
    SheetFooter parts;
    parts.error = new QLabel(sheet);
    parts.error->setObjectName(name + QStringLiteral("Error"));
    parts.error->setTextFormat(Qt::PlainText);
    parts.error->setWordWrap(true);
    alignToReading(parts.error);
    setTextColor(parts.error, themeFor(sheet).error);
    parts.error->setVisible(false);
    column->addWidget(parts.error);

    parts.submit = new KitButton(text, ButtonVariant::Filled, icon, sheet);
    parts.submit->setObjectName(name + QStringLiteral("Submit"));
    parts.submit->setMinimumHeight(48);
    // `submit` is moved into the connection and must hold a function, because calling an empty
    // std::function throws.
    QObject::connect(parts.submit, &QPushButton::clicked, sheet, std::move(submit));
    column->addWidget(parts.submit);
    return parts;
}

QScrollArea* scrolledBody(QWidget* sheet, const QString& name, QVBoxLayout** lines) {
    // The column comes back through `lines` and is used right away, so the pointer must not be
    // null. Callers add their rows to that layout, not to the scroll area.
    QScrollArea* scroll = kitScrolledColumn(sheet, lines);
    scroll->setObjectName(name);
    (*lines)->setContentsMargins(0, 0, 4, 0);
    (*lines)->setSpacing(10);
    return scroll;
}

} // namespace commissarySheet
