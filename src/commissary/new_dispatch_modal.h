#pragma once

#include "commissary/commissary_item_lines.h"
#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

// The commissary's short number text: a whole value as its integer digits (12), any other
// rounded to two decimals with trailing zeros and a bare point removed (2.346 gives 2.35,
// 2.5 stays 2.5, 0.001 gives 0).
QString fmtNum(double value);

// The dispatch manifest sheet: source, optional vehicle and destination, a quantity per item
// and, for prepared goods, what is drawn from the source's fridge and what is made fresh from
// raw material through a conversion rule. The button checks every line and hands the payload
// {"source_location_id", "transit_location_id" (null: direct), "dest_location_id",
// "dispatch_notes", "items"} to `onSubmit`; the sheet stays open until its opener closes it,
// so a failed write keeps every entry.
class NewDispatchModal : public CommissaryItemSheet {
    Q_OBJECT
public:
    using Submit = std::function<void(Json payload)>;

    NewDispatchModal(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
                     QList<CommissaryConversionRule> conversionRules, Submit onSubmit,
                     QWidget* parent = nullptr);
    ~NewDispatchModal() override;

    qint64 sourceId() const { return sourceId_; }
    qint64 destId() const { return destId_; }
    std::optional<qint64> vehicleId() const { return vehicleId_; }
    void setSource(qint64 id);
    void setDestination(qint64 id);
    void setVehicle(std::optional<qint64> id);

    void chooseRule(qint64 itemId, qint64 ruleId);
    void setExtrasUnfolded(qint64 itemId, bool unfolded);

    // What the button does; sends nothing when a check fails (the error says why).
    void submit() override;

    // The card's own parts, as card() finds it (null when a part is not shown).
    QPushButton* addButton(qint64 id, int amount) const {
        return part<QPushButton>(id, amount == 20 ? "Add20" : "Add10");
    }
    QLineEdit* fromFridgeField(qint64 id) const { return part<QLineEdit>(id, "FromFridge"); }
    QLineEdit* reasonField(qint64 id) const { return part<QLineEdit>(id, "Reason"); }
    QLineEdit* surplusField(qint64 id) const { return part<QLineEdit>(id, "Surplus"); }
    QLineEdit* cartonsField(qint64 id) const { return part<QLineEdit>(id, "Cartons"); }
    QLabel* fieldError(qint64 id, const char* field) const {
        return part<QLabel>(id, qstrcmp(field, "cartons") == 0 ? "CartonsError" : "SurplusError");
    }
    QLabel* rawLine(qint64 id) const { return part<QLabel>(id, "RawLine"); }
    QLabel* subtitleLine(qint64 id) const { return part<QLabel>(id, "Subtitle"); }
    QComboBox* ruleChoice(qint64 id) const { return part<QComboBox>(id, "Rule"); }
    QPushButton* availableChip(qint64 id) const { return part<QPushButton>(id, "Available"); }
    QPushButton* foldLine(qint64 id) const { return part<QPushButton>(id, "Fold"); }

    QComboBox* sourceChoice() const { return source_; }
    QComboBox* destinationChoice() const { return dest_; }
    QComboBox* vehicleChoice() const { return vehicle_; }

private:
    class Card;
    struct Figures;
    // What the user did to one item; the cards show it and write back to it.
    struct Line : CommissaryItemLine {
        std::optional<qint64> rule;
        QString fromFridge;
        QString reason;
        QString surplus = QStringLiteral("0");
        QString cartons;
        bool unfolded = false;
        bool operator==(const Line&) const = default;
    };

    QList<CommissaryConversionRule> rulesFor(qint64 itemId) const;
    std::optional<CommissaryConversionRule> activeRuleFor(qint64 itemId) const;
    Figures figuresOf(const CommissaryItem& item) const;
    Card* createCard(QWidget* parent);
    void bindCard(Card* c, const Line& line);
    void refreshAll();
    void refreshTotals() override;

    QList<CommissaryLocation> locations_;
    QList<CommissaryConversionRule> rules_;
    Submit onSubmit_;

    qint64 sourceId_ = 0;
    qint64 destId_ = 0;
    std::optional<qint64> vehicleId_;
    CommissaryItemLines<Line>* lines_ = nullptr;

    QComboBox* source_;
    QComboBox* dest_;
    QComboBox* vehicle_;
};
