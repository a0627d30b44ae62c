#pragma once

#include "design_system/kit_dialog_flow.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The static entry points of a dialog asked through its own flow, for `Dialog` to derive
// from next to its overlay base (which befriends KitDialogFlow<Dialog, Options, Answer>).
template <class Dialog, class Options, class Answer> class KitDialogEntry {
public:
    static Dialog* open(QWidget* context, const Options& options,
                        std::function<void(Answer)> onAnswer = {}) {
        return flow().open(context, options, std::move(onAnswer));
    }
    static QCoro::Task<Answer> ask(QWidget* context, Options options) {
        return flow().ask(context, std::move(options));
    }

    // Test hooks: the next dialogs answer these at once, without showing.
    static void setNextAnswer(Answer answer) { flow().setNextAnswer(std::move(answer)); }
    static void clearNextAnswers() { flow().clearNextAnswers(); }
    static std::optional<Options> lastOptions() { return flow().lastOptions(); }

private:
    static KitDialogFlow<Dialog, Options, Answer>& flow() {
        static KitDialogFlow<Dialog, Options, Answer> instance;
        return instance;
    }
};
