#pragma once

#include "commissary/commissary_api.h"
#include "commissary/commissary_records.h"
#include "design_system/glass_overlay.h"
#include "shared/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class KitButton;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

// How an item is bought and counted, which fixes the units it is saved with.
enum class ItemCountMode { CartonOnly, CartonWithPieces, PiecesOnly, WeightKg };

struct ItemCountModeSpec {
    ItemCountMode mode;
    QString id; // "carton_only", "carton_with_pieces", "pieces_only", "weight_kg"
    QString title;
    QString subtitle;
    QString purchaseUnit;
    QString baseUnit;
};
// The four modes in the order the dialog lists them.
const QList<ItemCountModeSpec>& itemCountModes();

// The mode and capacity text an item opens with: carton/carton/1 is carton only, piece/piece
// pieces only, a purchase unit "kg" weight, anything else cartons of pieces.
struct ItemOpening {
    ItemCountMode mode;
    QString capacity;
};
ItemOpening itemOpening(const CommissaryItem& item);

// A number typed into the dialog, Latin digits only: digits with an optional fraction, no
// sign. None for anything else.
std::optional<double> parseItemDecimal(const QString& text);
std::optional<qint64> parseItemWhole(const QString& text);

// The add and edit dialog of a stock item: name, brand, carton specification, category,
// count mode with the carton capacity, cost and low-stock threshold. A tap outside does not
// close it. The save goes online; a failure keeps every field and shows the service's
// message. An edit keeps the stored units while the count mode and the capacity stay as they
// opened, and sends the threshold only when one was typed.
class AddEditItemDialog : public GlassOverlay {
    Q_OBJECT
public:
    // The saved item as the service returned it; none when the service accepted the write
    // without it.
    using ItemSaved = std::function<void(std::optional<CommissaryItem>)>;
    using CategoryAdded = std::function<void(CommissaryCategory)>;

    // `context` is the items manager; the dialog closes when it goes away.
    static AddEditItemDialog* open(QWidget* context, std::optional<CommissaryItem> item,
                                   QList<CommissaryCategory> categories, CommissaryApi api,
                                   ItemSaved onSaved, CategoryAdded onCategoryAdded);

    bool isEditing() const { return item_.has_value(); }
    bool isSaving() const { return saving_; }
    QString errorText() const { return error_; }
    QString selectedCategory() const { return category_; }
    void selectCategory(const QString& key);
    ItemCountMode countMode() const { return mode_; }
    void selectCountMode(ItemCountMode mode);
    const QList<CommissaryCategory>& availableCategories() const { return categories_; }
    bool isWideLayout() const { return wide_; }

    // The body that would be sent now, or none with the error shown.
    std::optional<Json> buildBody();
    // The submit button: checks the fields, then saves (ignored while saving).
    void submit();
    // The small dialog that creates a category and selects it.
    QCoro::Task<> quickAddCategory();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* brandField() const { return brand_; }
    QLineEdit* capacityField() const { return capacity_; }
    QLineEdit* cartonPiecesField() const { return cartonPieces_; }
    QLineEdit* cartonWeightField() const { return cartonWeight_; }
    QLineEdit* costField() const { return cost_; }
    QLineEdit* minStockField() const { return minStock_; }
    KitButton* submitButton() const { return submit_; }
    KitButton* cancelButton() const { return cancel_; }
    GlassIconButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    QWidget* capacityRow() const { return capacityRow_; }
    // The grid cell of a category key, or none; "+ قسم جديد" is "AddDepartmentCard".
    QPushButton* categoryCell(const QString& key) const { return cells_.value(key); }
    QRadioButton* modeButton(ItemCountMode mode) const;

Q_SIGNALS:
    // A save has ended: saved (the dialog closed) or failed (the dialog stays).
    void submitEnded(bool saved);
    void categoryAddEnded();

private:
    AddEditItemDialog(QWidget* context, std::optional<CommissaryItem> item,
                      QList<CommissaryCategory> categories, CommissaryApi api, ItemSaved onSaved,
                      CategoryAdded onCategoryAdded);
    void rebuildCategories();
    void setSaving(bool saving);
    void showError(const QString& text);
    static QCoro::Task<> saveOf(QPointer<AddEditItemDialog> self, QWidget* context,
                                std::optional<qint64> itemId, Json body, CommissaryApi api,
                                ItemSaved onSaved);

    std::optional<CommissaryItem> item_;
    QList<CommissaryCategory> categories_;
    CommissaryApi api_;
    ItemSaved onSaved_;
    CategoryAdded onCategoryAdded_;
    QString category_ = QStringLiteral("food_raw");
    ItemCountMode mode_ = ItemCountMode::CartonOnly;
    // What an edit opened with, to tell whether the units were touched.
    ItemCountMode openedMode_ = ItemCountMode::CartonOnly;
    QString openedCapacity_;
    bool saving_ = false;
    bool wide_ = false;
    QString error_;

    QLabel* title_;
    QLabel* errorBox_;
    QLineEdit* name_;
    QLineEdit* brand_;
    QLineEdit* cartonPieces_;
    QLineEdit* cartonWeight_;
    QLineEdit* capacity_;
    QLineEdit* cost_;
    QLineEdit* minStock_;
    QWidget* capacityRow_;
    QScrollArea* body_;
    QGridLayout* grid_;
    QWidget* gridBox_;
    QMap<QString, QPushButton*> cells_;
    QButtonGroup* modes_;
    KitButton* submit_;
    KitButton* cancel_ = nullptr;
    GlassIconButton* close_;
};
