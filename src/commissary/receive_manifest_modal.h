#pragma once

#include "commissary/commissary_records.h"
#include "shared/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class GlassIconButton;
class KitButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The plain decimal text of a quantity as the receipt shows it: whole values keep ".0"
// (12 gives "12.0"), others their shortest exact form (2.5).
QString receiptDecimalText(double value);
// A quantity the user typed: a number of 0 or more (Arabic-Indic digits and the Arabic
// decimal separator read as their Latin forms), else none.
std::optional<double> parseReceiptQuantity(const QString& text);

// The branch's receipt of one manifest, line by line: received and damaged quantities and a
// reason, plus general notes. The confirm button checks every line, builds the line maps and
// hands them to `onSubmit`; the sheet stays open until its opener closes it, so a failed write
// keeps every entry.
class ReceiveManifestModal : public QWidget {
    Q_OBJECT
public:
    // Lines in order: {"item_id", "received_qty", "damaged_qty", "variance_reason"}.
    using Submit = std::function<void(Json lines, QString notes)>;

    ReceiveManifestModal(CommissaryManifest manifest, Submit onSubmit, QWidget* parent = nullptr);

    const CommissaryManifest& manifest() const { return manifest_; }

    // What the confirm button does: a received or damaged text that is not a number of 0 or
    // more marks its line and sends nothing; an empty damaged field counts as 0.
    void submit();
    // While the write runs: the button waits and the sheet cannot be dismissed.
    void setSending(bool sending);
    bool isSending() const { return sending_; }
    // A failure of the write, shown above the button; empty hides it.
    void showFailure(const QString& text);
    QString failureText() const;

    int lineCount() const { return int(lines_.size()); }
    QLineEdit* receivedField(int line) const { return lines_.at(line).received; }
    QLineEdit* damagedField(int line) const { return lines_.at(line).damaged; }
    QLineEdit* reasonField(int line) const { return lines_.at(line).reason; }
    QLabel* lineError(int line) const { return lines_.at(line).error; }
    QPlainTextEdit* notesField() const { return notes_; }
    KitButton* confirmButton() const { return confirm_; }
    GlassIconButton* closeButton() const { return close_; }

Q_SIGNALS:
    void closeRequested();

private:
    struct Line {
        qint64 id = 0;
        QLineEdit* received = nullptr;
        QLineEdit* damaged = nullptr;
        QLineEdit* reason = nullptr;
        QLabel* error = nullptr;
    };
    CommissaryManifest manifest_;
    Submit onSubmit_;
    QList<Line> lines_;
    QPlainTextEdit* notes_;
    QLabel* failure_;
    KitButton* confirm_;
    GlassIconButton* close_;
    bool sending_ = false;
};
