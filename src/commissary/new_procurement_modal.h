#pragma once

#include "commissary/commissary_item_lines.h"
#include "commissary/commissary_records.h"
#include "design_system/choice_chip.h"
#include "shared/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QToolButton;

// Where the automatic invoice number takes its date and its random draw from.
struct ProcurementSources {
    // Local time now; the system's when empty.
    std::function<QDateTime()> clock;
    // Random bytes; the crypto layer's secure source when empty.
    std::function<QByteArray(int)> random;
};

// The procurement sheet: one supplier invoice into one location, line by line in cartons
// (the purchase unit) or pieces (the base unit) with a unit price. The button hands the
// payload {"location_id", "supplier_name", "invoice_no", "type", "total_amount", "notes",
// "items"} to `onSubmit`; the sheet stays open until its opener closes it, so a failed write
// keeps the invoice.
class NewProcurementModal : public CommissaryItemSheet {
    Q_OBJECT
public:
    using Submit = std::function<void(Json payload)>;

    NewProcurementModal(QList<CommissaryLocation> locations, QList<CommissaryItem> items,
                        Submit onSubmit, ProcurementSources sources = {},
                        QWidget* parent = nullptr);
    ~NewProcurementModal() override;

    qint64 locationId() const { return locationId_; }
    void setLocation(qint64 id);
    QString procurementType() const { return type_; }
    void setProcurementType(const QString& type);

    bool isBaseMode(qint64 itemId) const;
    void setBaseMode(qint64 itemId, bool base);
    void setCartonSize(qint64 itemId, double factor);
    double effectiveFactor(qint64 itemId) const;
    // Each none while its amount does not fit 64 bits; such a sheet shows no figure for it
    // and sends nothing.
    std::optional<qint64> unitPrice(qint64 itemId) const;
    std::optional<qint64> lineTotal(qint64 itemId) const;
    std::optional<qint64> calculateTotalAmount() const;
    int selectedCount() const;
    void generateAutoInvoiceNo();

    // What the button does; sends nothing while a price text is not a whole number or an
    // amount does not fit.
    void submit() override;

    // The card's own parts, as card() finds it.
    QLineEdit* priceField(qint64 id) const { return part<QLineEdit>(id, "Price"); }
    QLabel* priceError(qint64 id) const { return part<QLabel>(id, "PriceError"); }
    QLabel* priceCaption(qint64 id) const { return part<QLabel>(id, "PriceCaption"); }
    QLabel* totalBadge(qint64 id) const { return part<QLabel>(id, "Badge"); }
    QLabel* expectedStock(qint64 id) const { return part<QLabel>(id, "Expected"); }
    QLabel* headerLine(qint64 id) const { return part<QLabel>(id, "Header"); }
    QPushButton* cartonTag(qint64 id) const { return part<QPushButton>(id, "CartonTag"); }
    QPushButton* quickAdd(qint64 id, int index) const {
        return index < 0 ? nullptr : part<QPushButton>(id, "QuickAdd", index);
    }
    ChoiceChip* unitChip(qint64 id, bool base) const {
        return part<ChoiceChip>(id, base ? "BaseMode" : "PurchaseMode");
    }

    QComboBox* locationChoice() const { return location_; }
    QComboBox* typeChoice() const { return typeBox_; }
    QLineEdit* supplierField() const { return supplier_; }
    QLineEdit* invoiceField() const { return invoice_; }
    QToolButton* autoInvoiceButton() const { return auto_; }

private:
    class Card;
    // What the user did to one item; the cards show it and write back to it.
    struct Line : CommissaryItemLine {
        bool base = false;
        QString priceText;
        std::optional<qint64> price;  // a typed or the mode's price in place of the default
        std::optional<double> carton; // this delivery's carton size
        bool badPrice = false;
        bool operator==(const Line&) const = default;
    };

    Card* createCard(QWidget* parent);
    void bindCard(Card* c, const Line& line);
    // The cost per purchase unit over the carton size, rounded; none when it does not fit.
    std::optional<qint64> basePrice(const CommissaryItem& item) const;
    void refreshTotals() override;
    void priceTyped(qint64 itemId, const QString& text);
    void editCustomConversionDialog(qint64 itemId);

    QList<CommissaryLocation> locations_;
    Submit onSubmit_;
    ProcurementSources sources_;

    qint64 locationId_ = 0;
    QString type_ = QStringLiteral("scheduled_monthly");
    CommissaryItemLines<Line>* lines_ = nullptr;

    QComboBox* location_;
    QComboBox* typeBox_;
    QLineEdit* supplier_;
    QLineEdit* invoice_;
    QToolButton* auto_;
};
