#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QColor>
#include <QList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

struct SheetChoice {
    QString iconName;
    QColor color; // the icon's colour in rows, the button's fill side by side
    QString title;
    QString subtitle;
};

struct ChoiceSheetOptions {
    QString title;
    QString message;
    QString headerIconName; // an icon above the title
    QColor headerIconColor;
    QList<SheetChoice> choices;
    // Side by side: equal filled buttons in one row; otherwise one row per choice.
    bool sideBySide = false;
    bool dragHandle = false;
    // A small spinner at the other end of the title while the choice's work runs elsewhere.
    bool busy = false;
    // Rows (by index) that show as usual but cannot be chosen.
    QList<int> inertChoices;
    // The row set apart in a list (the current entry): its title bold and the others' plain,
    // with `markedText` small at its end in the primary colour.
    std::optional<int> markedChoice;
    QString markedText;
    int maxWidth = 0; // 0: the sheet's usual width
    std::optional<Qt::LayoutDirection> direction;
};

// A bottom sheet that offers a few choices. The answer is the chosen index, or none when the
// sheet is closed without a choice (a tap outside, Escape, the opener going away).
class ChoiceSheet : public GlassOverlay {
    Q_OBJECT
public:
    static ChoiceSheet* open(QWidget* context, const ChoiceSheetOptions& options,
                             std::function<void(std::optional<int>)> onAnswer = {});
    static QCoro::Task<std::optional<int>> ask(QWidget* context, ChoiceSheetOptions options);

    static void setNextAnswer(std::optional<int> answer);
    static void clearNextAnswers();
    static std::optional<ChoiceSheetOptions> lastOptions();

    QFuture<std::optional<int>> answer() const { return answer_.future(); }
    void choose(int index);
    QList<QWidget*> choiceWidgets() const { return choiceWidgets_; }
    // The title's spinner; none unless the options asked for it.
    QWidget* busyIndicator() const { return busyIndicator_; }

Q_SIGNALS:
    void answered(std::optional<int> answer);

protected:
    void onDismissed() override;

private:
    friend class KitDialogFlow<ChoiceSheet, ChoiceSheetOptions, std::optional<int>>;
    ChoiceSheet(QWidget* context, const ChoiceSheetOptions& options);
    ~ChoiceSheet() override = default;
    void finish(std::optional<int> answer);

    int count_;
    KitAnswerPromise<std::optional<int>> answer_;
    QList<QWidget*> choiceWidgets_;
    QList<bool> enabled_;
    QWidget* busyIndicator_ = nullptr;
};
