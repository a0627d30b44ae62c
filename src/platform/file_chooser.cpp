/*
 * Turns a file dialog, or an answer queued beforehand, into one awaitable result. Both ways feed
 * the same promise through a settle function that accepts one answer, and the coroutine waits on
 * the matching future. An empty list stands for cancellation and becomes an empty optional. The
 * queue of prepared answers is shared by the whole process and has no lock, so it must be used
 * from one thread.
 */
#include "platform/file_chooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <deque>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace {

std::deque<std::optional<QString>>& queuedChoices() {
    static std::deque<std::optional<QString>> choices;
    return choices;
}

} // namespace

QString fileDialogNameFilter(const FileTypeFilter& filter) {
    QStringList patterns;
    for (const QString& extension : filter.extensions)
        patterns << QStringLiteral("*.") + extension;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the label stays as
    // text. Extensions {"png", "jpg"} give "*.png *.jpg" between the brackets.
    return QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' ')));
}

void queueFileChoice(std::optional<QString> path) {
    queuedChoices().push_back(std::move(path));
}

void clearFileChoices() {
    queuedChoices().clear();
}

QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* context, FileTypeFilter filter,
                                                       QString startFolder) {
    co_return co_await chooseExistingFile(context, fileDialogNameFilter(filter),
                                          std::move(startFolder));
}

QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* context, QString nameFilter,
                                                       QString startFolder) {
    // QPromise can only be moved, while the settle function is copied into several callbacks;
    // shared ownership lets the copies reach one promise.
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    // An answered dialog reports twice: first finished, then destroyed when it deletes itself. The
    // flag makes the second report do nothing, so the empty list from destruction cannot replace a
    // chosen file.
    auto settled = std::make_shared<bool>(false);
    auto settle = [promise, settled](const QStringList& files) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(files);
        promise->finish();
    };
    QFuture<QStringList> future = promise->future();
    if (!queuedChoices().empty()) {
        const std::optional<QString> queued = queuedChoices().front();
        queuedChoices().pop_front();
        // Answered from the event loop, as a dialog would.
        QTimer::singleShot(
            0, [settle, queued] { settle(queued ? QStringList{*queued} : QStringList()); });
    } else {
        // open(), not exec(): the dialog must not spin an event loop of its own.
        QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setNameFilter(nameFilter);
        if (!startFolder.isEmpty())
            dialog->setDirectory(startFolder);
        // The dialog may also go down with its window before it answers; both ends settle
        // the same promise.
        QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                         [dialog, settle](int result) {
                             settle(result == QDialog::Accepted && dialog ? dialog->selectedFiles()
                                                                          : QStringList());
                         });
        // By the time this signal comes the dialog part of the object is already gone, so the
        // callback captures settle alone and reads nothing from the dialog.
        QObject::connect(dialog.data(), &QObject::destroyed, [settle] { settle({}); });
        dialog->open();
    }
    const QStringList files = co_await future;
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
