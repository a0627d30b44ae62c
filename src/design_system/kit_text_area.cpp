/*
 * Stacks a label over a plain-text editor and keeps three things in step with it: length, text
 * side and height. An edit passes through one handler, which cuts the text to the limit, picks the
 * side from what is left and then emits textChanged, so listeners get text that already fits. The
 * height is worked out again when the font, the style or the editor's polish changes the measures
 * it rests on.
 */
#include "design_system/kit_text_area.h"

#include "design_system/kavelora_theme.h"
#include "design_system/reading_alignment.h"

#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <QtMath>

KitTextArea::KitTextArea(const QString& label, int lines, QWidget* parent)
    : QWidget(parent)
    , lines_(qMax(1, lines)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(themeFor(this).fieldLabelGap);
    label_ = new QLabel(label, this);
    label_->setProperty("kitRole", QStringLiteral("fieldLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setVisible(!label.isEmpty());
    alignToReading(label_);
    edit_ = new QPlainTextEdit(this);
    edit_->setTabChangesFocus(true);
    edit_->setAccessibleName(label);
    label_->setBuddy(edit_);
    column->addWidget(label_);
    column->addWidget(edit_);
    setFocusProxy(edit_);
    fitHeight();
    // With a limit of 5, pasting "abcdefg" leaves "abcde" in the editor and gives listeners one
    // signal with the cut text. The blocker stops the inner setPlainText from entering this
    // handler again. setPlainText also puts the cursor at the start, hence the move to the end.
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        QString text = edit_->toPlainText();
        if (maxLength_ > 0 && text.size() > maxLength_) {
            text.truncate(maxLength_);
            const QSignalBlocker block(edit_);
            edit_->setPlainText(text);
            edit_->moveCursor(QTextCursor::End);
        }
        alignToText();
        Q_EMIT textChanged(text);
    });
    alignToText();
}

QString KitTextArea::text() const {
    return edit_->toPlainText();
}

void KitTextArea::setText(const QString& text) {
    edit_->setPlainText(maxLength_ > 0 ? text.left(maxLength_) : text);
}

void KitTextArea::setLabel(const QString& label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
    edit_->setAccessibleName(label);
}

// A negative length counts as 0, no limit. Text already too long is cut at once; text that fits is
// not set again, which would reset the cursor and the undo history.
void KitTextArea::setMaxLength(int length) {
    maxLength_ = qMax(0, length);
    if (maxLength_ > 0 && edit_->toPlainText().size() > maxLength_)
        setText(edit_->toPlainText());
}

void KitTextArea::setLeftToRight(bool ltr) {
    leftToRight_ = ltr;
    edit_->setLayoutDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
    alignToText();
}

// alignToText stores the side together with AlignAbsolute, which lies inside the horizontal mask
// too, so it is taken out to leave plain AlignLeft or AlignRight.
Qt::Alignment KitTextArea::textSide() const {
    return edit_->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask &
           ~Qt::AlignAbsolute;
}

bool KitTextArea::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The style sheet's border and padding arrive with the editor's polish.
    if (event->type() == QEvent::ChildPolished &&
        static_cast<QChildEvent*>(event)->child() == edit_)
        fitHeight();
    return handled;
}

void KitTextArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitHeight();
    // The field's direction decides the side while the text has no strong letter, so such text has
    // to move when the direction changes.
    if (event->type() == QEvent::LayoutDirectionChange)
        alignToText();
}

// On this Qt neither a right-to-left editor nor the document's direction moves the text to
// the right; an absolute alignment in the document's default option does.
void KitTextArea::alignToText() {
    Qt::LayoutDirection direction = leftToRight_ ? Qt::LeftToRight : layoutDirection();
    if (!leftToRight_) {
        const QString text = edit_->toPlainText();
        // Digits, spaces and punctuation are passed over: "12 abc" stands at the left, "12"
        // followed by an Arabic word at the right, and "12" alone keeps the field's direction.
        for (const QChar c : text) {
            const QChar::Direction d = c.direction();
            if (d == QChar::DirL) {
                direction = Qt::LeftToRight;
                break;
            }
            if (d == QChar::DirR || d == QChar::DirAL) {
                direction = Qt::RightToLeft;
                break;
            }
        }
    }
    QTextOption option = edit_->document()->defaultTextOption();
    const Qt::Alignment side =
        Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    // Runs on every keystroke, so an unchanged side returns before the document is laid out again.
    if (option.alignment() == side && option.textDirection() == direction)
        return;
    option.setAlignment(side);
    option.setTextDirection(direction);
    edit_->document()->setDefaultTextOption(option);
}

void KitTextArea::fitHeight() {
    // Room for every line inside the frame that the style sheet gives the editor (its border
    // and padding are the editor's contents margins once polished): a field of two lines
    // shows two, the new line after Enter included.
    edit_->ensurePolished();
    const QFontMetrics metrics(edit_->font());
    const QMargins margins = edit_->contentsMargins();
    // With a line spacing of 18, two lines, a document margin of 4 and contents margins of 9 above
    // and below, the height is 36 + 8 + 18 + 2 = 64.
    edit_->setFixedHeight(metrics.lineSpacing() * lines_ +
                          qCeil(edit_->document()->documentMargin() * 2) + margins.top() +
                          margins.bottom() + 2);
}
