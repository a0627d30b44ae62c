#pragma once

#include "commissary/commissary_records.h"
#include "design_system/glass_card.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <type_traits>

class ChoiceChip;
class GlassIconButton;
class KitButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QuantityStepper;
class QVBoxLayout;

// What every item line of a sheet keeps: the item and the quantity chosen for it (0: none).
struct CommissaryItemLine {
    qint64 id = 0;
    double quantity = 0;
    bool operator==(const CommissaryItemLine&) const = default;
};

// A sheet's lines, one per item and keyed by its id, in the order of the sheet's items.
template <class Line> class CommissaryItemLines : public KitRecordModel<Line> {
public:
    CommissaryItemLines(KitListView* list, QObject* parent)
        : KitRecordModel<Line>([](const Line& line) { return QVariant(line.id); }, parent)
        , list_(list) {}

    int rowOf(qint64 id) const { return this->rowOfKey(kitKeyText(QVariant(id))); }
    const Line* lineOf(qint64 id) const {
        const int row = rowOf(id);
        return row < 0 ? nullptr : &this->at(row);
    }
    void edit(qint64 id, const std::function<void(Line&)>& change) {
        this->update(rowOf(id), change);
        // The card answers the same keystroke or tap, as the sheet's figures do.
        list_->relayoutNow();
    }

private:
    KitListView* list_;
};

// What a sheet puts into an item's new line beyond its id; its line type is taken from the
// sheet's cards, never from this.
template <class Line>
using CommissaryLineStart = std::type_identity_t<std::function<void(Line&, const CommissaryItem&)>>;

// One item's card, reused for whichever item scrolls into its place: the sheet adds its own
// parts around the name, the stock line and the stepper row.
class CommissaryItemCard : public GlassCard {
public:
    using GlassCard::GlassCard;

    qint64 id = 0;
    qint64 boundItem = -1; // the item whose own texts the card shows
    QLabel* name = nullptr;
    QLabel* stock = nullptr;
    QHBoxLayout* stepperRow = nullptr;
    QuantityStepper* stepper = nullptr;
};

// What tells one item sheet from another.
struct CommissaryItemSheetLook {
    QString name;               // the start of every object name: "NewDispatch"
    QString searchHint;         // the search field's placeholder
    bool scrolledChips = false; // the category chips in a strip of their own, the chosen one bold
    bool quantityClearsError = false;
};

// An entry sheet over the commissary's items: a head, a scrolling column of the sheet's own
// fields, a search and category chips above one card per shown item, the notes under them,
// and a summary panel with the submit button under the column. Each item keeps a line of
// the sheet's own type; the sheet builds and binds its cards, the lines keep what was done.
class CommissaryItemSheet : public QWidget {
    Q_OBJECT
public:
    ~CommissaryItemSheet() override;

    void setSearch(const QString& text);
    void setCategoryFilter(const QString& key);

    double quantity(qint64 itemId) const;
    // What the stepper does: above 0 stores the quantity, 0 removes the item.
    void setQuantity(qint64 itemId, double quantity);
    // The chosen items, in the order they were first given a quantity.
    QList<qint64> quantityOrder() const { return order_; }

    // While the write runs: the button waits and the sheet cannot be dismissed.
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    QString errorText() const { return error_; }

    // The item's card and its parts (null when the item is unknown or its card filtered
    // out); asking for one scrolls its card into view, as only cards on screen are built.
    GlassCard* card(qint64 itemId) const;
    bool isCardShown(qint64 itemId) const;
    QuantityStepper* stepper(qint64 itemId) const;
    QLabel* stockLine(qint64 itemId) const;

    QLineEdit* searchField() const { return search_; }
    QLineEdit* notesField() const { return notes_; }
    ChoiceChip* categoryChip(const QString& key) const { return chips_.value(key); }
    QLabel* countLabel() const { return count_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* errorLabel() const { return errorLabel_; }
    KitButton* submitButton() const { return submit_; }
    GlassIconButton* closeButton() const { return close_; }

Q_SIGNALS:
    void closeRequested();

protected:
    CommissaryItemSheet(QList<CommissaryItem> items, CommissaryItemSheetLook look, QWidget* parent);

    // The head (handle, icon, title, close) and the scrolling column; what is added to the
    // returned column stands above the cards and scrolls with them.
    QVBoxLayout* beginSheet(const QString& icon, const QColor& colour, const QString& title);
    // The search field and the category chips, next in the column.
    void addItemFilter(QVBoxLayout* column);
    // The notes under the cards.
    void addNotes(const QString& label);
    // One line per item in `lines`, started by `start` (the id alone when empty), each card
    // made by the sheet's `create` and bound by its `bind`.
    template <class Sheet, class Line, class Card>
    void showLines(CommissaryItemLines<Line>*& lines, Card* (Sheet::*create)(QWidget*),
                   void (Sheet::*bind)(Card*, const Line&), CommissaryLineStart<Line> start = {}) {
        QVector<Line> rows;
        rows.reserve(items_.size());
        for (const CommissaryItem& item : items_) {
            Line line;
            line.id = item.id;
            if (start)
                start(line, item);
            rows.append(std::move(line));
        }
        // Set before the first card binds, as binding reads the lines.
        lines = new CommissaryItemLines<Line>(list_, this);
        lines->setRecords(std::move(rows));
        CommissaryItemLines<Line>* model = lines;
        lineAt_ = [model](int row) -> const CommissaryItemLine* { return &model->at(row); };
        setQuantityAt_ = [model](int row, double quantity) {
            model->update(row, [quantity](Line& line) { line.quantity = quantity; });
        };
        auto* sheet = static_cast<Sheet*>(this);
        showModel(
            model,
            [sheet, create](QWidget* parent) -> QWidget* { return (sheet->*create)(parent); },
            [sheet, model, bind](QWidget* card, const QModelIndex& index) {
                (sheet->*bind)(static_cast<Card*>(card), model->at(kitSourceRow(index)));
            });
    }
    // The summary panel under the column: the count and total, the error line and the button.
    void addSummary(const QString& panelName, const QString& submitText, const QString& icon,
                    bool boldTotal);

    // The count, total, error and button follow the lines.
    virtual void refreshTotals() = 0;
    virtual void submit() = 0;
    void refreshFilter();
    void setError(const QString& text);

    const QList<CommissaryItem>& items() const { return items_; }
    const CommissaryItem* itemOf(qint64 id) const;
    KitListView* list() const { return list_; }
    CommissaryItemCard* cardOf(qint64 itemId) const;
    // A named part of the item's card (the name without the sheet's start); `index` picks
    // among parts of one name.
    template <class W> W* part(qint64 itemId, const char* name, int index = 0) const {
        CommissaryItemCard* c = cardOf(itemId);
        return c ? c->findChildren<W*>(look_.name + QLatin1String(name)).value(index) : nullptr;
    }
    // A card named `<name>Item`, padded, its column returned.
    QVBoxLayout* startCard(CommissaryItemCard* c) const;
    // Sets what the card shows for `item`; true when the card showed another item before,
    // so the item's own texts are to be set.
    bool bindItem(CommissaryItemCard* c, const CommissaryItem& item) const;
    // The card's stepper, made once and then given each item's value, unit and step; it goes
    // into the stepper row at `at` (-1: the end).
    void bindStepper(CommissaryItemCard* c, double value, double step, const QString& unit,
                     const QString& label, const QColor& colour, int at, int stretch);

    QList<qint64> order_;
    QString error_;
    bool sending_ = false;
    QString filter_ = QStringLiteral("all");

private:
    void showModel(KitRecordModelBase* model, KitListView::Create create, KitListView::Bind bind);
    int rowOf(qint64 id) const;

    QList<CommissaryItem> items_;
    QHash<qint64, int> itemAt_;
    CommissaryItemSheetLook look_;
    QString searchText_;
    KitRecordModelBase* model_ = nullptr;
    std::function<const CommissaryItemLine*(int row)> lineAt_;
    std::function<void(int row, double quantity)> setQuantityAt_;
    KitFilterModel* shown_ = nullptr;
    KitListView* list_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;

    QLineEdit* search_ = nullptr;
    QMap<QString, ChoiceChip*> chips_;
    QLineEdit* notes_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    KitButton* submit_ = nullptr;
    GlassIconButton* close_ = nullptr;
};
