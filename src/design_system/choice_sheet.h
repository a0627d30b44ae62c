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
};
