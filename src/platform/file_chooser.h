#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

// One group of file types the chooser offers, for example {"EXE", {"exe"}}.
struct FileTypeFilter {
    QString label;
    QStringList extensions; // without the dot
};

// The system's file dialog for one existing file, opened over the window of `context`.
// None when the person cancels or the dialog goes down with its window. Resumes from the
// event loop, never inside the dialog's own signals.
QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* context, FileTypeFilter filter,
                                                       QString startFolder = {});
// The same with a ready name filter ("Images (*.png *.jpg)").
QCoro::Task<std::optional<QString>> chooseExistingFile(QWidget* context, QString nameFilter,
                                                       QString startFolder);

// "EXE (*.exe)".
QString fileDialogNameFilter(const FileTypeFilter& filter);

// Test hooks: the next choices answer these at once (none: cancelled), without a dialog.
void queueFileChoice(std::optional<QString> path);
void clearFileChoices();
