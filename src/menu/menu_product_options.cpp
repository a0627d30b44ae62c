/*
 * Edits the sizes and option groups of a product as cards whose fields work on shared Json maps. A
 * record is split into maps by fromRecord(), edited through the cards, and joined again by
 * variantsJson() and groupsJson(). Data and cards run in parallel: sizeCards_ follows
 * lists_->variants and groupViews_ follows lists_->groups index by index, so an add or a remove
 * has to change both sides. Buttons remember the map they belong to and look up its index on the
 * click, because indexes shift. An add or a remove ends with refreshButtons() and then changed().
 */
#include "menu/menu_product_options.h"

#include "design_system/glass_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "menu/menu_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The keys are the ones that rowCard() binds its fields to. A new row starts out available, at
// price 0 and without a name.
Json newRow() {
    return Json{{"name", ""}, {"price", 0}, {"available", true}};
}

MenuFieldOptions textOf(int maxLength) {
    MenuFieldOptions options;
    options.maxLength = maxLength;
    return options;
}

MenuFieldOptions numberOf(int minimum, int maximum) {
    MenuFieldOptions options;
    options.minimum = minimum;
    options.maximum = maximum;
    return options;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without a fixed format QLabel guesses whether a text is rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Hidden at once, deleted only when control is back in the event loop: the click that removes a
// card comes from a button inside it, which must outlive its own signal. A card that is already
// gone arrives as null and is skipped.
void dropCard(QWidget* card) {
    if (!card)
        return;
    card->hide();
    card->deleteLater();
}

} // namespace

// Gives each size, group and option a map of its own, copied out of the record, so edits do not
// touch the record itself.
MenuProductLists MenuProductLists::fromRecord(const Json& data) {
    MenuProductLists lists;
    for (const Json& row : menuRows(data.value("variants", Json())))
        lists.variants.push_back(std::make_shared<Json>(row));
    for (const Json& group : menuRows(data.value("option_groups", Json()))) {
        MenuOptionGroup entry;
        // This copy still carries the "values" the record came with. They are not kept up to date
        // while editing; entry.values holds the live options.
        entry.group = std::make_shared<Json>(group);
        for (const Json& value : menuRows(group.value("values", Json())))
            entry.values.push_back(std::make_shared<Json>(value));
        lists.groups.push_back(std::move(entry));
    }
    return lists;
}

// Copies the rows, so later edits do not change an array already handed out.
Json MenuProductLists::variantsJson() const {
    Json out = Json::array();
    for (const std::shared_ptr<Json>& row : variants)
        out.push_back(*row);
    return out;
}

Json MenuProductLists::groupsJson() const {
    Json out = Json::array();
    for (const MenuOptionGroup& entry : groups) {
        // Works on a copy, which leaves the map that the fields are bound to alone. Keys other
        // than "values" pass through unchanged.
        Json group = *entry.group;
        Json values = Json::array();
        for (const std::shared_ptr<Json>& value : entry.values)
            values.push_back(*value);
        // Replaces the outdated list. If a group came with options A and B and A was removed, the
        // map still says A and B, but the result holds B alone.
        group["values"] = std::move(values);
        out.push_back(std::move(group));
    }
    return out;
}

// ---------------------------------------------------------------------------------------

MenuProductOptions::MenuProductOptions(std::shared_ptr<MenuProductLists> lists, QWidget* parent)
    : QWidget(parent)
    , lists_(std::move(lists)) {
    setObjectName(QStringLiteral("MenuProductOptions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(menuText(QStringLiteral("الأحجام"), QStringLiteral("Sizes")), this));
    sizes_ = new QVBoxLayout;
    column->addLayout(sizes_);
    addSize_ = new KitButton(menuText(QStringLiteral("إضافة حجم"), QStringLiteral("Add size")),
                             ButtonVariant::Outlined, QStringLiteral("add"), this);
    addSize_->setObjectName(QStringLiteral("MenuAddSize"));
    connect(addSize_, &QPushButton::clicked, this, [this] { addSize(); });
    column->addWidget(addSize_);
    column->addSpacing(12);
    column->addWidget(heading(
        menuText(QStringLiteral("مجموعات الإضافات"), QStringLiteral("Option groups")), this));
    groups_ = new QVBoxLayout;
    column->addLayout(groups_);
    addGroup_ = new KitButton(menuText(QStringLiteral("إضافة مجموعة"), QStringLiteral("Add group")),
                              ButtonVariant::Outlined, QStringLiteral("add"), this);
    addGroup_->setObjectName(QStringLiteral("MenuAddGroup"));
    connect(addGroup_, &QPushButton::clicked, this, [this] { addGroup(); });
    column->addWidget(addGroup_);

    // Cards are made in the order of the rows, so that sizeCards_[i] belongs to variants[i].
    // removeSize() depends on that.
    for (const std::shared_ptr<Json>& row : lists_->variants) {
        QWidget* card = rowCard(row, true, [this, row] {
            // The index is looked up on the click. With sizes A, B and C, removing A moves C from
            // index 2 to 1, so an index stored when the card was built would hit the wrong row.
            const auto& rows = lists_->variants;
            const auto at = std::find(rows.begin(), rows.end(), row);
            if (at != rows.end())
                removeSize(int(at - rows.begin()));
        });
        sizes_->addWidget(card);
        sizeCards_.append(card);
    }
    // groupCard() files the card in groupViews_ itself, so only the layout is left to fill here.
    for (const MenuOptionGroup& group : lists_->groups)
        groups_->addWidget(groupCard(group));
    // A product may already come with a full list; with 15 sizes the add button has to start
    // disabled.
    refreshButtons();
}

// Builds the card for a size as well as for an option; `size` changes only the object name and the
// label of the name field. The caller passes `remove` because the list to search differs between
// the two.
QWidget* MenuProductOptions::rowCard(const std::shared_ptr<Json>& row, bool size,
                                     std::function<void()> remove) {
    auto* card = new GlassCard(this);
    card->setObjectName(size ? QStringLiteral("MenuSizeCard") : QStringLiteral("MenuOptionCard"));
    QVBoxLayout* layout = card->contentLayout();
    auto* name =
        new MenuField(*row, QStringLiteral("name"),
                      size ? menuText(QStringLiteral("اسم الحجم"), QStringLiteral("Size name"))
                           : menuText(QStringLiteral("اسم الإضافة"), QStringLiteral("Option name")),
                      textOf(80), card);
    // Name and price side by side, then the switch and the remove button.
    auto* fields = new QHBoxLayout;
    fields->addWidget(name, 2);
    fields->addWidget(new MenuField(*row, QStringLiteral("price"),
                                    menuText(QStringLiteral("السعر"), QStringLiteral("Price")),
                                    numberOf(0, 1000000), card),
                      1);
    layout->addLayout(fields);
    auto* controls = new QHBoxLayout;
    // The switch reports through its callback, which emits changed(). The name and price fields
    // are given no such callback here.
    controls->addWidget(new MenuSwitch(
        *row, QStringLiteral("available"),
        menuText(QStringLiteral("متوفر"), QStringLiteral("Available")),
        [this] { Q_EMIT changed(); }, card));
    controls->addStretch(1);
    auto* removeButton = new KitButton(menuText(QStringLiteral("إزالة"), QStringLiteral("Remove")),
                                       ButtonVariant::Text, QStringLiteral("remove_circle"), card);
    removeButton->setObjectName(QStringLiteral("MenuRemoveRow"));
    connect(removeButton, &QPushButton::clicked, this, std::move(remove));
    controls->addWidget(removeButton);
    layout->addLayout(controls);
    // The card keeps its map alive for as long as its fields may write into it.
    auto* keeper = new QObject(card);
    connect(keeper, &QObject::destroyed, [row] { Q_UNUSED(row); });
    return card;
}

// Builds the card and appends its GroupView to the end of groupViews_. Groups must therefore get
// their cards in list order, and a new group must be the last one in lists_->groups.
QWidget* MenuProductOptions::groupCard(const MenuOptionGroup& group) {
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("MenuGroupCard"));
    QVBoxLayout* layout = card->contentLayout();
    const std::shared_ptr<Json> map = group.group;
    // The card keeps its map alive for as long as its fields may write into it.
    auto* keeper = new QObject(card);
    connect(keeper, &QObject::destroyed, [map] { Q_UNUSED(map); });
    layout->addWidget(new MenuField(
        *map, QStringLiteral("name"),
        menuText(QStringLiteral("اسم المجموعة"), QStringLiteral("Group name")), textOf(80), card));
    // Kept in the GroupView because validate() shows its message at this field. The bounds here, 0
    // to 12 and 1 to 12 for the maximum, repeat the range checks in validate() and have to change
    // together with kMaxOptions.
    auto* minimum = new MenuField(
        *map, QStringLiteral("min_choices"),
        menuText(QStringLiteral("أقل عدد للاختيار"), QStringLiteral("Minimum choices")),
        numberOf(0, 12), card);
    minimum->setObjectName(QStringLiteral("MenuGroupMinimum"));
    auto* range = new QHBoxLayout;
    range->addWidget(minimum, 1);
    range->addWidget(new MenuField(*map, QStringLiteral("max_choices"),
                                   menuText(QStringLiteral("أكبر عدد للاختيار"),
                                            QStringLiteral("Maximum choices")),
                                   numberOf(1, 12), card),
                     1);
    layout->addLayout(range);
    GroupView view;
    view.card = card;
    view.minimum = minimum;
    view.options = new QVBoxLayout;
    layout->addLayout(view.options);
    for (const std::shared_ptr<Json>& value : group.values) {
        // Captures both the group map and the option map, since removals can shift the index of
        // either. If one of them is no longer in the lists, the click does nothing.
        QWidget* option = rowCard(value, false, [this, map, value] {
            for (size_t g = 0; g < lists_->groups.size(); ++g) {
                if (lists_->groups[g].group != map)
                    continue;
                const auto& values = lists_->groups[g].values;
                const auto at = std::find(values.begin(), values.end(), value);
                if (at != values.end())
                    removeOption(int(g), int(at - values.begin()));
            }
        });
        view.options->addWidget(option);
        view.optionCards.append(option);
    }
    view.addOption =
        new KitButton(menuText(QStringLiteral("إضافة خيار"), QStringLiteral("Add option")),
                      ButtonVariant::Outlined, QStringLiteral("add"), card);
    view.addOption->setObjectName(QStringLiteral("MenuAddOption"));
    connect(view.addOption, &QPushButton::clicked, this, [this, map] {
        for (size_t g = 0; g < lists_->groups.size(); ++g)
            if (lists_->groups[g].group == map)
                addOption(int(g));
    });
    layout->addWidget(view.addOption);
    auto* remove =
        new KitButton(menuText(QStringLiteral("إزالة المجموعة"), QStringLiteral("Remove group")),
                      ButtonVariant::Text, QStringLiteral("delete"), card);
    remove->setObjectName(QStringLiteral("MenuRemoveGroup"));
    connect(remove, &QPushButton::clicked, this, [this, map] {
        for (size_t g = 0; g < lists_->groups.size(); ++g)
            if (lists_->groups[g].group == map) {
                removeGroup(int(g));
                // removeGroup() has just shifted the vector this loop walks, so the loop ends
                // here.
                return;
            }
    });
    layout->addWidget(remove, 0, Qt::AlignLeading);
    // The view is stored by value, so this comes after its fields are filled in.
    groupViews_.append(view);
    return card;
}

// A button stays enabled while its list is below the limit: the add button for options works with
// 11 of them and is off with 12. Has to run after each change to the lists.
void MenuProductOptions::refreshButtons() {
    addSize_->setEnabled(int(lists_->variants.size()) < kMaxSizes);
    addGroup_->setEnabled(int(lists_->groups.size()) < kMaxGroups);
    for (size_t g = 0; g < lists_->groups.size() && g < size_t(groupViews_.size()); ++g)
        if (groupViews_[int(g)].addOption)
            groupViews_[int(g)].addOption->setEnabled(int(lists_->groups[g].values.size()) <
                                                      kMaxOptions);
}

void MenuProductOptions::addSize() {
    // Checked again although the button is disabled at the limit, because this method can also be
    // called directly.
    if (int(lists_->variants.size()) >= kMaxSizes)
        return;
    auto row = std::make_shared<Json>(newRow());
    lists_->variants.push_back(row);
    QWidget* card = rowCard(row, true, [this, row] {
        const auto& rows = lists_->variants;
        const auto at = std::find(rows.begin(), rows.end(), row);
        if (at != rows.end())
            removeSize(int(at - rows.begin()));
    });
    sizes_->addWidget(card);
    // A widget created under a parent that is already visible starts out hidden.
    card->show();
    sizeCards_.append(card);
    refreshButtons();
    Q_EMIT changed();
}

// An index outside the list is ignored. Erasing the row and taking the card at the same index
// keeps both lists in step.
void MenuProductOptions::removeSize(int index) {
    if (index < 0 || index >= int(lists_->variants.size()))
        return;
    lists_->variants.erase(lists_->variants.begin() + index);
    dropCard(sizeCards_.takeAt(index));
    refreshButtons();
    Q_EMIT changed();
}

void MenuProductOptions::addGroup() {
    if (int(lists_->groups.size()) >= kMaxGroups)
        return;
    MenuOptionGroup group;
    // The starting values pass validate(): a minimum of 0 exceeds neither the maximum of 1 nor the
    // single option added below. "values" may stay empty here because groupsJson() fills it from
    // group.values.
    group.group = std::make_shared<Json>(
        Json{{"name", ""}, {"min_choices", 0}, {"max_choices", 1}, {"values", Json::array()}});
    group.values.push_back(std::make_shared<Json>(newRow()));
    // The list gets a copy of the struct, but the copy shares its maps with `group`, so the card
    // built from `group` edits the listed data.
    lists_->groups.push_back(group);
    QWidget* card = groupCard(group);
    groups_->addWidget(card);
    card->show();
    refreshButtons();
    Q_EMIT changed();
}

// The option cards sit in the layout of the group card and go with it.
void MenuProductOptions::removeGroup(int index) {
    if (index < 0 || index >= int(lists_->groups.size()) || index >= groupViews_.size())
        return;
    lists_->groups.erase(lists_->groups.begin() + index);
    dropCard(groupViews_.takeAt(index).card);
    refreshButtons();
    Q_EMIT changed();
}

void MenuProductOptions::addOption(int g) {
    if (g < 0 || g >= int(lists_->groups.size()) || g >= groupViews_.size())
        return;
    MenuOptionGroup& group = lists_->groups[size_t(g)];
    if (int(group.values.size()) >= kMaxOptions)
        return;
    auto value = std::make_shared<Json>(newRow());
    group.values.push_back(value);
    // Captured in place of the index g, which becomes wrong once an earlier group is removed.
    const std::shared_ptr<Json> map = group.group;
    QWidget* option = rowCard(value, false, [this, map, value] {
        for (size_t i = 0; i < lists_->groups.size(); ++i) {
            if (lists_->groups[i].group != map)
                continue;
            const auto& values = lists_->groups[i].values;
            const auto at = std::find(values.begin(), values.end(), value);
            if (at != values.end())
                removeOption(int(i), int(at - values.begin()));
        }
    });
    GroupView& view = groupViews_[g];
    view.options->addWidget(option);
    option->show();
    view.optionCards.append(option);
    refreshButtons();
    Q_EMIT changed();
}

// The minimum is not lowered along with the options: a group with a minimum of 2 that goes from
// two options to one is caught later by validate().
void MenuProductOptions::removeOption(int g, int index) {
    if (g < 0 || g >= int(lists_->groups.size()) || g >= groupViews_.size())
        return;
    MenuOptionGroup& group = lists_->groups[size_t(g)];
    if (index < 0 || index >= int(group.values.size()))
        return;
    group.values.erase(group.values.begin() + index);
    dropCard(groupViews_[g].optionCards.takeAt(index));
    refreshButtons();
    Q_EMIT changed();
}

// Removed cards are missing here even before they are deleted, because they leave sizeCards_
// first.
QList<QWidget*> MenuProductOptions::sizeCards() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& card : sizeCards_)
        if (card)
            out.append(card);
    return out;
}

QList<QWidget*> MenuProductOptions::groupCards() const {
    QList<QWidget*> out;
    for (const GroupView& view : groupViews_)
        if (view.card)
            out.append(view.card);
    return out;
}

// Goes through all groups rather than stopping at the first bad one, so that each can show its
// message.
bool MenuProductOptions::validate() {
    bool valid = true;
    for (size_t g = 0; g < lists_->groups.size() && g < size_t(groupViews_.size()); ++g) {
        const MenuOptionGroup& group = lists_->groups[g];
        const std::optional<qint64> minimum = json::integer(*group.group, "min_choices");
        const std::optional<qint64> maximum = json::integer(*group.group, "max_choices");
        // A minimum or maximum out of its own range fails its field already.
        if (!minimum || !maximum || *minimum < 0 || *minimum > kMaxOptions || *maximum < 1 ||
            *maximum > kMaxOptions)
            continue;
        // A minimum of 3 with a maximum of 2 fails, and so does a minimum of 2 with one option. A
        // maximum above the number of options is allowed: 0 to 5 with three options passes.
        if (*minimum > *maximum || *minimum > qint64(group.values.size())) {
            valid = false;
            // If the field is gone the message is skipped, but the result stays false.
            if (MenuField* field = groupViews_[int(g)].minimum)
                field->input()->setErrorText(
                    menuText(QStringLiteral("الحد الأدنى أكبر من الحد الأعلى أو من عدد الخيارات"),
                             QStringLiteral("The minimum exceeds the maximum or the number of "
                                            "options")));
        }
    }
    return valid;
}
