#pragma once

#include "design_system/glass_overlay.h"
#include "shared/one_shot_promise.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Answers that tests queue for the next dialogs of one kind: the dialog then answers at once
// without showing anything.
template <class T> class KitAnswerQueue {
public:
    void push(T answer) { answers_.push_back(std::move(answer)); }
    std::optional<T> take() {
        std::optional<T> answer;
        if (!answers_.empty()) {
            answer.emplace(std::move(answers_.front()));
            answers_.pop_front();
        }
        return answer;
    }
    void clear() { answers_.clear(); }
    bool empty() const { return answers_.empty(); }

private:
    std::deque<T> answers_;
};

// The answer of one shown dialog, given once; a dialog that goes away unanswered answers the
// empty value (false, none).
template <class T> using KitAnswerPromise = OneShotPromise<T>;

// How the kit's dialogs are asked, around their own widgets: the queued test answers, the last
// options asked for, opening with a callback and asking as an awaitable. `Dialog` has an
// `answered(Answer)` signal and `answer()` future, and befriends its flow, the one that builds
// it. Signals stay in the dialog classes: a Q_OBJECT class cannot be a template.
template <class Dialog, class Options, class Answer> class KitDialogFlow {
public:
    void setNextAnswer(Answer answer) { answers_.push(std::move(answer)); }
    void clearNextAnswers() { answers_.clear(); }
    std::optional<Options> lastOptions() const { return last_; }

    Dialog* open(QWidget* context, const Options& options, std::function<void(Answer)> onAnswer) {
        last_ = options;
        if (std::optional<Answer> queued = answers_.take()) {
            if (onAnswer && context) {
                // Later, like a real answer, so the caller never runs inside its own call.
                QTimer::singleShot(0, context, [onAnswer = std::move(onAnswer), answer = *queued] {
                    onAnswer(answer);
                });
            }
            return nullptr;
        }
        auto* dialog = new Dialog(context, options);
        if (onAnswer) {
            QPointer<QWidget> guard(context);
            QObject::connect(dialog, &Dialog::answered, dialog,
                             [guard, onAnswer = std::move(onAnswer)](const Answer& answer) {
                                 if (guard)
                                     onAnswer(answer);
                             });
        }
        dialog->GlassOverlay::open();
        return dialog;
    }

    // Nothing of the flow is used after the co_await.
    QCoro::Task<Answer> ask(QWidget* context, Options options) {
        last_ = options;
        if (std::optional<Answer> queued = answers_.take())
            co_return *queued;
        auto* dialog = new Dialog(context, options);
        QFuture<Answer> future = dialog->answer();
        dialog->GlassOverlay::open();
        co_return co_await future;
    }

private:
    KitAnswerQueue<Answer> answers_;
    std::optional<Options> last_;
};
