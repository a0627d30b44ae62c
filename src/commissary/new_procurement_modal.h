#pragma once

#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QByteArray>
#include <QDateTime>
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
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QuantityStepper;
class KitFilterModel;
class KitListView;
template <class T>
class KitRecordModel;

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
class NewProcurementModal : public QWidget {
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
    void setSearch(const QString& text);
    void setCategoryFilter(const QString& key);

    double quantity(qint64 itemId) const;
    void setQuantity(qint64 itemId, double quantity);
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
    void submit();
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    QString errorText() const { return error_; }

    // The item's card and its parts (null when the item is unknown or its card filtered
    // out); asking for one scrolls its card into view, as only cards on screen are built.
    GlassCard* card(qint64 itemId) const;
    bool isCardShown(qint64 itemId) const;
    QuantityStepper* stepper(qint64 itemId) const;
    QLineEdit* priceField(qint64 itemId) const;
    QLabel* priceError(qint64 itemId) const;
    QLabel* priceCaption(qint64 itemId) const;
    QLabel* totalBadge(qint64 itemId) const;
    QLabel* expectedStock(qint64 itemId) const;
    QLabel* stockLine(qint64 itemId) const;
    QLabel* headerLine(qint64 itemId) const;
    QPushButton* cartonTag(qint64 itemId) const;
    QPushButton* quickAdd(qint64 itemId, int index) const;
    ChoiceChip* unitChip(qint64 itemId, bool base) const;

    QComboBox* locationChoice() const { return location_; }
    QComboBox* typeChoice() const { return typeBox_; }
    QLineEdit* supplierField() const { return supplier_; }
    QLineEdit* invoiceField() const { return invoice_; }
    QToolButton* autoInvoiceButton() const { return auto_; }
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
    // What the user did to one item; the cards show it and write back to it.
    struct Line {
        qint64 id = 0;
        double quantity = 0;
        bool base = false;
        QString priceText;
        std::optional<qint64> price;  // a typed or the mode's price in place of the default
        std::optional<double> carton; // this delivery's carton size
        bool badPrice = false;
        bool operator==(const Line&) const = default;
    };

    const CommissaryItem* itemOf(qint64 id) const;
    const Line* lineOf(qint64 id) const;
    void editLine(qint64 id, const std::function<void(Line&)>& change);
    Card* createCard(QWidget* parent);
    void bindCard(Card* c, const Line& line);
    Card* cardOf(qint64 itemId) const;
    // The cost per purchase unit over the carton size, rounded; none when it does not fit.
    std::optional<qint64> basePrice(const CommissaryItem& item) const;
    void refreshFilter();
    void refreshFooter();
    void priceTyped(qint64 itemId, const QString& text);
    void editCustomConversionDialog(qint64 itemId);
    void setError(const QString& text);

    QList<CommissaryLocation> locations_;
    QList<CommissaryItem> items_;
    Submit onSubmit_;
    ProcurementSources sources_;

    qint64 locationId_ = 0;
    QString type_ = QStringLiteral("scheduled_monthly");
    QString searchText_;
    QString filter_ = QStringLiteral("all");
    QHash<qint64, int> itemAt_;
    QList<qint64> order_;
    KitRecordModel<Line>* lines_ = nullptr;
    KitFilterModel* shown_ = nullptr;
    KitListView* list_ = nullptr;
    QString error_;
    bool sending_ = false;

    QComboBox* location_;
    QComboBox* typeBox_;
    QLineEdit* supplier_;
    QLineEdit* invoice_;
    QToolButton* auto_;
    QLineEdit* search_;
    QMap<QString, ChoiceChip*> chips_;
    QLineEdit* notes_;
    QLabel* count_;
    QLabel* total_;
    QLabel* errorLabel_;
    KitButton* submit_;
    GlassIconButton* close_;
};
