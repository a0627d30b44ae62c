#pragma once

#include "shared/json.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class KitButton;
class MenuField;
class QVBoxLayout;

// The sizes and option groups of a product while it is edited. Every row is a map of its own
// (shared with the card that edits it), so removing one row leaves the others' edits alone;
// keys the server sent with a row stay in it.
struct MenuOptionGroup {
    std::shared_ptr<Json> group; // the group map; its "values" is rebuilt from `values`
    std::vector<std::shared_ptr<Json>> values;
};

struct MenuProductLists {
    std::vector<std::shared_ptr<Json>> variants;
    std::vector<MenuOptionGroup> groups;

    // From a product record's "variants" and "option_groups" (missing lists are empty).
    static MenuProductLists fromRecord(const Json& data);
    Json variantsJson() const;
    Json groupsJson() const;
};

// Edits the sizes and the option groups in place: rows with name, price and availability,
// groups with their name, minimum and maximum choices and options, within the limits of 15
// sizes, 8 groups and 12 options per group.
class MenuProductOptions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSizes = 15;
    static constexpr int kMaxGroups = 8;
    static constexpr int kMaxOptions = 12;

    explicit MenuProductOptions(std::shared_ptr<MenuProductLists> lists, QWidget* parent = nullptr);

    // The rule the fields cannot check alone: a group's minimum may not exceed its maximum
    // or its number of options (nobody could order the product). Shows the message at each
    // group that breaks it; true when none does.
    bool validate();

    KitButton* addSizeButton() const { return addSize_; }
    KitButton* addGroupButton() const { return addGroup_; }
    void addSize();
    void addGroup();
    void addOption(int group);
    void removeSize(int index);
    void removeGroup(int index);
    void removeOption(int group, int index);
    QList<QWidget*> sizeCards() const;
    QList<QWidget*> groupCards() const;

Q_SIGNALS:
    void changed();

private:
    struct GroupView {
        QPointer<QWidget> card;
        QPointer<QVBoxLayout> options;
        QPointer<KitButton> addOption;
        QPointer<MenuField> minimum;
        QList<QPointer<QWidget>> optionCards;
    };

    QWidget* rowCard(const std::shared_ptr<Json>& row, bool size, std::function<void()> remove);
    QWidget* groupCard(const MenuOptionGroup& group);
    void refreshButtons();

    std::shared_ptr<MenuProductLists> lists_;
    QVBoxLayout* sizes_;
    QVBoxLayout* groups_;
    KitButton* addSize_;
    KitButton* addGroup_;
    QList<QPointer<QWidget>> sizeCards_;
    QList<GroupView> groupViews_;
};
