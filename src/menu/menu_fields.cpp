/*
 * Builds the widgets and helpers that menu editors share, with fields and switches bound by key to
 * a Json record of the caller. Each shows the stored value first and connects its signal
 * afterwards, so building a form writes nothing into the record. From then on an edit is written
 * back at once, valid or not. Checking is a separate step: validate() judges the text on demand
 * and shows the message.
 */
#include "menu/menu_fields.h"

#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <limits>

// Reads the language at the time of the call, so a widget keeps the text it was built with until
// its text is set again.
QString menuText(const QString& arabic, const QString& english) {
    return appLanguage() == QStringLiteral("ar") ? arabic : english;
}

// Works on a copy, so the caller's value stays whole; the overload below empties the value it is
// given.
QList<Json> menuRows(const Json& value) {
    return menuRows(Json(value));
}

QList<Json> menuRows(Json&& value) {
    QList<Json> rows;
    if (value.is_null())
        return rows;
    if (!value.is_array())
        throw TypeError(QStringLiteral("A menu list is not a list."));
    rows.reserve(qsizetype(value.size()));
    // Elements are moved out one at a time. With an object followed by the number 5, the first row
    // is already taken when the 5 raises, so the value cannot be relied on after a failure.
    for (Json& element : value) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("A menu row is not an object."));
        rows.append(std::move(element));
    }
    return rows;
}

QString menuJoined(const QString& lead, const QString& rest) {
    // The line reads in the page's direction whatever script the name is in, and the name is
    // isolated so that its script cannot pull the separator and the count into it.
    return joinedLine({isolatedRun(lead), rest});
}

QLabel* menuErrorLabel(const QString& text, QWidget* parent, int pixelSize) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextColor(label, themeFor(parent).error);
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    return label;
}

namespace {

// Strings come without quotes, other values as their JSON text: 12 gives "12" and true gives
// "true".
QString textOf(const Json& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

MenuField::MenuField(Json& data, QString key, const QString& label, MenuFieldOptions options,
                     QWidget* parent)
    : QWidget(parent)
    , data_(&data)
    , key_(key.toStdString())
    , options_(options)
    , input_(new KitTextField(label, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(input_);
    input_->setCounterVisible(false);
    if (!isNumber())
        input_->setMaxLength(options_.maxLength);
    else
        input_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only the minimum height grows, by one line spacing for each line after the first: 3 lines at
    // a spacing of 16 add 32.
    if (options_.lines > 1)
        input_->lineEdit()->setMinimumHeight(input_->lineEdit()->sizeHint().height() +
                                             input_->fontMetrics().lineSpacing() *
                                                 (options_.lines - 1));
    // The contains test comes first because operator[] on a mutable Json would insert a missing
    // key as null.
    if (data_->is_object() && data_->contains(key_))
        input_->setText(textOf((*data_)[key_]));
    // Connected after setText, so filling the input does not call store(): a number shown in a
    // text field stays a number in the record until it is edited.
    connect(input_, &KitTextField::textChanged, this, [this](const QString& text) { store(text); });
}

// Accepts ASCII digits only: " +12 " gives 12 and "-3" gives -3, while an empty text, a lone sign
// or "1.5" gives none.
std::optional<qint64> MenuField::parseInteger(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return std::nullopt;
        const int digit = t[i].unicode() - u'0';
        // Tests for overflow before multiplying. At 922337203685477580 a further 7 still fits and
        // gives the largest qint64, while an 8 is refused. The sign is applied last, so the
        // smallest qint64, whose magnitude is one larger, is refused as well.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

void MenuField::store(const QString& text) {
    if (!isNumber()) {
        (*data_)[key_] = text.toStdString();
        return;
    }
    // Text that is no integer stores null instead of keeping the last good number: "12" typed on
    // to "12a" turns 12 into null. The range is left to validate().
    const std::optional<qint64> value = parseInteger(text);
    (*data_)[key_] = value ? Json(*value) : Json(nullptr);
}

std::optional<QString> MenuField::validate() {
    std::optional<QString> error;
    const QString text = input_->text().trimmed();
    // Blanks alone count as empty. An optional number field may be empty too; once cleared by the
    // user, its record value is null.
    if (text.isEmpty()) {
        if (options_.required)
            error = menuText(QStringLiteral("هذا الحقل مطلوب"), QStringLiteral("Required"));
    } else if (isNumber()) {
        // With a range of 0 to 10000, "10000" passes, while "10001", "-1" and "12a" all get the
        // range message. The maximum can be read here because isNumber() means it is set.
        const std::optional<qint64> n = parseInteger(text);
        if (!n || *n < options_.minimum || *n > *options_.maximum)
            error = menuText(QStringLiteral("أدخل رقمًا بين %1 و%2"), QStringLiteral("Enter %1–%2"))
                        .arg(leftToRightRun(QString::number(options_.minimum)),
                             leftToRightRun(QString::number(*options_.maximum)));
    }
    // Runs on success as well, with an empty text, so that the message of an earlier failure does
    // not stay.
    input_->setErrorText(error.value_or(QString()));
    return error;
}

bool MenuSwitch::isOn(const Json& data, const std::string& key) {
    // A missing key reads as off. It must be ruled out here, since operator[] on a const Json
    // requires the key to exist.
    if (!data.is_object() || !data.contains(key))
        return false;
    const Json& value = data[key];
    return (value.is_boolean() && value.get<bool>()) || json::wholeNumber(value) == 1;
}

MenuSwitch::MenuSwitch(Json& data, QString key, const QString& label, std::function<void()> changed,
                       QWidget* parent)
    : QWidget(parent)
    , data_(&data)
    , key_(key.toStdString())
    , changed_(std::move(changed))
    , box_(new QCheckBox(label, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
    // Set before the signal is connected, so a stored 1 stays 1 until the user toggles the box. A
    // toggle writes a boolean first and then calls changed_, which therefore sees the new value.
    box_->setChecked(isOn(*data_, key_));
    box_->setEnabled(static_cast<bool>(changed_));
    connect(box_, &QCheckBox::toggled, this, [this](bool on) {
        (*data_)[key_] = on;
        if (changed_)
            changed_();
    });
}

MenuImage::MenuImage(const MenuAdminApi& api, const Json& row, int size, QWidget* parent)
    : QWidget(parent) {
    image_ = new LocalCachedImage(this);
    image_->setFit(LocalCachedImage::Fit::Cover);
    image_->setCornerRadius(8);
    image_->setViewSize(size, size);
    setMedia(api, row);
    setFixedSize(size, size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image_);
}

// A row that is not an object, such as the empty Json of a new tile, gives an empty path and
// label. Source and label are set in either case, so a reused card does not keep those of its
// previous row.
void MenuImage::setMedia(const MenuAdminApi& api, const Json& row) {
    const std::optional<QString> path = row.is_object() ? json::text(row, "path") : std::nullopt;
    address_ = api.imageUrl(path.value_or(QString())).toString();
    image_->setSource(address_, std::nullopt);
    image_->setSemanticLabel(row.is_object() ? json::text(row, "alt").value_or(QString())
                                             : QString());
}

// Uses the card's own content layout as the body; the header goes in first, so children added
// later stand below it.
MenuEditorSection::MenuEditorSection(const QString& iconName, const QString& title, QWidget* parent)
    : GlassCard(parent)
    , body_(contentLayout()) {
    setObjectName(QStringLiteral("MenuEditorSection"));
    auto* header = new QHBoxLayout;
    header->addWidget(new KitIconView(iconName, 20, this));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("MenuEditorSectionTitle"));
    // An English title in a right-to-left card stands beside its icon, not at the far side.
    alignToReading(titleLabel);
    header->addWidget(titleLabel, 1);
    body_->addLayout(header);
}

void MenuEditorSection::addWidget(QWidget* child) {
    body_->addWidget(child);
}
