#pragma once

#include "commissary/commissary_api.h"
#include "commissary/commissary_records.h"
#include "design_system/glass_overlay.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GuardedStep;
class KitButton;
class KitListView;
template <class T>
class KitRecordModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A category's colour: "#" and six hexadecimal digits, fully opaque; anything else violet.
QColor categoryColor(const QString& text);
// The seven colours offered for a category, the first one for a new category.
const QStringList& categoryColorChoices();

// The create and rename dialog of one category: a name and one of seven colours. A tap
// outside does not close it; while it saves, both buttons wait.
class AddEditCategoryDialog : public GlassOverlay {
    Q_OBJECT
public:
    // Answers the body to send ("name" trimmed, "color"); the opener does the write and
    // closes the dialog, or shows its failure with showFailure().
    using Submit = std::function<void(AddEditCategoryDialog*, Json body)>;

    AddEditCategoryDialog(QWidget* context, std::optional<CommissaryCategory> category,
                          Submit onSubmit);

    bool isEditing() const { return category_.has_value(); }
    const std::optional<CommissaryCategory>& category() const { return category_; }
    QString chosenColor() const { return color_; }
    void chooseColor(const QString& color);
    QString errorText() const { return error_; }
    bool isSaving() const { return saving_; }
    void setSaving(bool saving);
    void showFailure(const QString& text);
    void submit();

    QLineEdit* nameField() const { return name_; }
    KitButton* submitButton() const { return submit_; }
    KitButton* cancelButton() const { return cancel_; }
    QLabel* titleLabel() const { return title_; }
    // The swatch of one of the seven colours, or none.
    QPushButton* swatch(const QString& color) const;

private:
    void renderSwatches();

    std::optional<CommissaryCategory> category_;
    Submit onSubmit_;
    QString color_;
    QString error_;
    bool saving_ = false;
    QLabel* title_;
    QLabel* errorBox_;
    QLineEdit* name_;
    QList<QPushButton*> swatches_;
    KitButton* submit_;
    KitButton* cancel_;
};

// One row of the categories manager: the category and how many of the items use it.
struct CategoryManagerRow {
    CommissaryCategory category;
    int count = 0;
    bool operator==(const CategoryManagerRow&) const = default;
};

// The sheet in which the item managers list, create, rename, recolour and delete the item
// categories. Writes go online; after each one the items manager is told through the change
// callback. Item counts are those of the items it was opened with. A default category is
// never deleted, nor one that items still use.
class CategoriesManagerModal : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<QCoro::Task<>()>;

    CategoriesManagerModal(QList<CommissaryCategory> categories, QList<CommissaryItem> items,
                           CommissaryApi api, Changed onChanged, QWidget* parent = nullptr);

    const QList<CommissaryCategory>& categories() const { return categories_; }
    int countFor(const QString& key) const;

    AddEditCategoryDialog*
    showAddEditCategoryDialog(std::optional<CommissaryCategory> category = std::nullopt);
    // Guarded: a second call while one runs does nothing.
    QCoro::Task<> confirmDeleteCategory(CommissaryCategory category);

    KitButton* addButton() const { return add_; }
    GlassIconButton* closeButton() const { return close_; }
    GuardedStep* deleteStep() const { return deletes_; }
    // The rows built (those on screen), in order; each carries the category id in the
    // property "categoryId".
    QList<QWidget*> rows() const;
    KitListView* list() const { return list_; }

Q_SIGNALS:
    // A create, update or deletion has ended, whatever the outcome.
    void writeEnded();
    void closeRequested();

private:
    void rebuild();
    QWidget* row(const CommissaryCategory& category, int itemCount, QWidget* parent);
    static QCoro::Task<> saveOf(QPointer<CategoriesManagerModal> self,
                                QPointer<AddEditCategoryDialog> dialog,
                                std::optional<qint64> categoryId, Json body, CommissaryApi api,
                                Changed onChanged);

    QList<CommissaryCategory> categories_;
    QList<CommissaryItem> items_;
    CommissaryApi api_;
    Changed onChanged_;
    GuardedStep* deletes_;
    KitButton* add_;
    GlassIconButton* close_;
    KitListView* list_;
    KitRecordModel<CategoryManagerRow>* rows_;
};
