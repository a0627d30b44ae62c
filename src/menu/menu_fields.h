#pragma once

#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include "design_system/glass_card.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class KitTextField;
class LocalCachedImage;
class QCheckBox;
class QLabel;
class QVBoxLayout;

// The Arabic text under the Arabic language, the English one under every other (Urdu too).
QString menuText(const QString& arabic, const QString& english);

// The rows of a list inside a menu record: null reads as empty; anything but a list, or an
// element that is not an object, raises TypeError.
QList<Json> menuRows(const Json& value);
// The same, taking the rows out of `value` instead of copying them (a page of thousands).
QList<Json> menuRows(Json&& value);

// `lead` + " · " + `rest` with the mark of the language's direction before and after `lead`,
// so that a line mixing the two scripts (an English slug with an Arabic count) reads in the
// order of the page.
QString menuJoined(const QString& lead, const QString& rest);

// A plain-text label in the theme's error colour (which follows an appearance change);
// `pixelSize` 0 keeps the usual size.
QLabel* menuErrorLabel(const QString& text, QWidget* parent, int pixelSize = 0);

struct MenuFieldOptions {
    int maxLength = 100;        // text fields only
    int minimum = 0;            // number fields only
    std::optional<int> maximum; // given: a number field
    int lines = 1;
    bool required = true;
};

// One entry of a menu record: reads its start value from `data[key]` and writes every
// change back. `data` must outlive the field (the page owns the record).
class MenuField : public QWidget {
    Q_OBJECT
public:
    MenuField(Json& data, QString key, const QString& label, MenuFieldOptions options = {},
              QWidget* parent = nullptr);

    // Runs the checks of a save; shows and returns the message, none when the text passes.
    std::optional<QString> validate();
    KitTextField* input() const { return input_; }
    bool isNumber() const { return options_.maximum.has_value(); }

    // The integer of a number text: digits only, blanks around it and one leading sign
    // allowed; none otherwise.
    static std::optional<qint64> parseInteger(const QString& text);

private:
    void store(const QString& text);

    Json* data_;
    std::string key_;
    MenuFieldOptions options_;
    KitTextField* input_;
};

// A switch row over `data[key]`: on for true or the integer 1. Toggling stores a truth value
// and calls `changed`; without `changed` the switch is disabled.
class MenuSwitch : public QWidget {
    Q_OBJECT
public:
    MenuSwitch(Json& data, QString key, const QString& label, std::function<void()> changed = {},
               QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }
    static bool isOn(const Json& data, const std::string& key);

private:
    Json* data_;
    std::string key_;
    std::function<void()> changed_;
    QCheckBox* box_;
};

// A square thumbnail of a media row ("path", "alt"), fetched without the bearer token.
class MenuImage : public QWidget {
    Q_OBJECT
public:
    MenuImage(const MenuAdminApi& api, const Json& row, int size, QWidget* parent = nullptr);

    // Shows another media row (a list card reused for another record).
    void setMedia(const MenuAdminApi& api, const Json& row);

    LocalCachedImage* image() const { return image_; }
    const QString& address() const { return address_; }

private:
    LocalCachedImage* image_;
    QString address_;
};

// A titled card: the icon and the title, then the children at the card's width.
class MenuEditorSection : public GlassCard {
    Q_OBJECT
public:
    MenuEditorSection(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    void addWidget(QWidget* child);

private:
    QVBoxLayout* body_;
};
