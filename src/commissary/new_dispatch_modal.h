#pragma once

#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChoiceChip;
class GlassCard;
class GlassIconButton;
class KitButton;
class KitFilterModel;
class KitListView;
template <class T>
class KitRecordModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QuantityStepper;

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
class NewDispatchModal : public QWidget {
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
    void setSearch(const QString& text);
    void setCategoryFilter(const QString& key);

    double quantity(qint64 itemId) const;
    // What the stepper does: above 0 stores the quantity, 0 removes the item.
    void setQuantity(qint64 itemId, double quantity);
    void chooseRule(qint64 itemId, qint64 ruleId);
    void setExtrasUnfolded(qint64 itemId, bool unfolded);
    QList<qint64> quantityOrder() const { return order_; }

    // What the button does; sends nothing when a check fails (the error says why).
    void submit();
    // While the write runs: the button waits and the sheet cannot be dismissed.
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    QString errorText() const { return error_; }

    // The item's card and its parts (null when the item is unknown or a part is not shown);
    // asking for one scrolls its card into view, as only cards on screen are built.
    GlassCard* card(qint64 itemId) const;
    QuantityStepper* stepper(qint64 itemId) const;
    QPushButton* addButton(qint64 itemId, int amount) const;
    QLineEdit* fromFridgeField(qint64 itemId) const;
    QLineEdit* reasonField(qint64 itemId) const;
    QLineEdit* surplusField(qint64 itemId) const;
    QLineEdit* cartonsField(qint64 itemId) const;
    QLabel* fieldError(qint64 itemId, const char* field) const;
    QLabel* rawLine(qint64 itemId) const;
    QLabel* stockLine(qint64 itemId) const;
    QLabel* subtitleLine(qint64 itemId) const;
    QComboBox* ruleChoice(qint64 itemId) const;
    QPushButton* availableChip(qint64 itemId) const;
    QPushButton* foldLine(qint64 itemId) const;
    bool isCardShown(qint64 itemId) const;

    QComboBox* sourceChoice() const { return source_; }
    QComboBox* destinationChoice() const { return dest_; }
    QComboBox* vehicleChoice() const { return vehicle_; }
    QLineEdit* searchField() const { return search_; }
    QLineEdit* notesField() const { return notes_; }
    ChoiceChip* categoryChip(const QString& key) const;
    QLabel* countLabel() const { return count_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* errorLabel() const { return errorLabel_; }
    KitButton* submitButton() const { return submit_; }
    GlassIconButton* closeButton() const { return close_; }

Q_SIGNALS:
    void closeRequested();

private:
    class Card;
    struct Figures;
    // What the user did to one item; the cards show it and write back to it.
    struct Line {
        qint64 id = 0;
        double quantity = 0;
        std::optional<qint64> rule;
        QString fromFridge;
        QString reason;
        QString surplus = QStringLiteral("0");
        QString cartons;
        bool unfolded = false;
        bool operator==(const Line&) const = default;
    };

    const CommissaryItem* itemOf(qint64 id) const;
    QList<CommissaryConversionRule> rulesFor(qint64 itemId) const;
    std::optional<CommissaryConversionRule> activeRuleFor(qint64 itemId) const;
    Figures figuresOf(const CommissaryItem& item) const;
    const Line* lineOf(qint64 id) const;
    void editLine(qint64 id, const std::function<void(Line&)>& change);
    Card* createCard(QWidget* parent);
    void bindCard(Card* c, const Line& line);
    Card* cardOf(qint64 itemId) const;
    void refreshAll();
    void refreshFilter();
    void refreshSummary();
    void setError(const QString& text);

    QList<CommissaryLocation> locations_;
    QList<CommissaryItem> items_;
    QList<CommissaryConversionRule> rules_;
    Submit onSubmit_;

    qint64 sourceId_ = 0;
    qint64 destId_ = 0;
    std::optional<qint64> vehicleId_;
    QString searchText_;
    QString filter_ = QStringLiteral("all");
    QHash<qint64, int> itemAt_;
    QList<qint64> order_;
    KitRecordModel<Line>* lines_ = nullptr;
    KitFilterModel* shown_ = nullptr;
    KitListView* list_ = nullptr;
    QString error_;
    bool sending_ = false;

    QComboBox* source_;
    QComboBox* dest_;
    QComboBox* vehicle_;
    QLineEdit* search_;
    QMap<QString, ChoiceChip*> chips_;
    QLineEdit* notes_;
    QLabel* count_;
    QLabel* total_;
    QLabel* errorLabel_;
    KitButton* submit_;
    GlassIconButton* close_;
};
