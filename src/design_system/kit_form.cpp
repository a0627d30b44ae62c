/*
 * Builds the scrolled column that tall forms stand in, and the common part of a form sheet: its
 * head, its error line and its single answer. Closing, dismissal and a stored request all end in
 * finish(), where only the first answer counts. A refused request goes through refuse() instead,
 * which keeps the sheet open and has render() show the text.
 */
#include "design_system/kit_form.h"

#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/reading_alignment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Qt's scroll area asks for at most 24 lines of text, whatever its content holds.
class ContentHighScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QSize size = QScrollArea::sizeHint();
        // The height is worked out for the width the area has; while that is 0, the content's
        // preferred width stands in.
        if (QWidget* content = widget())
            size.setHeight(heightForWidth(width() > 0 ? width() : content->sizeHint().width()));
        return size;
    }
    bool hasHeightForWidth() const override { return true; }

protected:
    // Its height follows its content: what the content adds or drops reaches the layouts
    // around it (a dialog's card grows to show choices that came after it opened).
    bool eventFilter(QObject* watched, QEvent* event) override {
        // QScrollArea watches its widget through this filter, so a LayoutRequest of the content
        // arrives here. updateGeometry() then makes the outer layouts ask for the size hint again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    int heightForWidth(int width) const override {
        QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint().height();
        // The frame takes room on both sides, so it comes off the width and goes onto the height:
        // with a frame of 1 and a width of 300 the content is measured at 298 and 2 is added.
        const int frame = 2 * frameWidth();
        QLayout* layout = content->layout();
        const int inner = width - frame;
        // Wrapped texts make the layout's height depend on the width; otherwise the content's size
        // hint is enough.
        return frame + (layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(inner)
                                                              : content->sizeHint().height());
    }
};

} // namespace

QScrollArea* kitScrolledColumn(QWidget* parent, QVBoxLayout** column, bool contentHeight) {
    auto* scroll = contentHeight ? new ContentHighScrollArea(parent) : new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long texts can wrap; without a horizontal bar
    // anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area itself would be a Tab stop that shows nothing; its fields scroll into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    return scroll;
}

void KitFormSheet::close() {
    if (busy_)
        return;
    finish(std::nullopt);
}

void KitFormSheet::onDismissed() {
    finish(std::nullopt);
}

void KitFormSheet::finish(std::optional<bool> answer) {
    // False once an answer has been given, so a second close, or a dismissal after success,
    // neither closes nor signals twice.
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}

void KitFormSheet::refuse(const QString& error) {
    // The text appears only if the sheet's own render() calls renderFormError(). submitBody()
    // clears busy_ before it comes here, so the same render shows the form as no longer busy.
    error_ = error;
    render();
}

QVBoxLayout* KitFormSheet::openFormColumn(const QString& name, const QString& hint) {
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = kitScrolledColumn(card(), &column);
    content_ = scroll->widget();
    column->setSpacing(12);
    cardLayout()->addWidget(scroll);

    auto* head = new QHBoxLayout;
    auto* closeButton = new GlassIconButton(QStringLiteral("close"), {}, content_);
    closeButton->setObjectName(name + QStringLiteral("Close"));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    head->addWidget(closeButton);
    title_ = new QLabel(content_);
    title_->setProperty("kitRole", QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);
    head->addWidget(title_, 1);
    // As wide as the close button, so that the title stands in the middle.
    head->addSpacing(closeButton->sizeHint().width());
    column->addLayout(head);

    subject_ = new QLabel(content_);
    subject_->setTextFormat(Qt::PlainText);
    QFont bold = subject_->font();
    bold.setBold(true);
    subject_->setFont(bold);
    alignToReading(subject_);
    column->addWidget(subject_);
    auto* hintLine = new QLabel(hint, content_);
    hintLine->setWordWrap(true);
    hintLine->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(hintLine);
    column->addWidget(hintLine);

    errorLine_ = new QLabel(content_);
    errorLine_->setObjectName(name + QStringLiteral("Error"));
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(QStringLiteral("QLabel { color: #EF4444; }"));
    alignToReading(errorLine_);
    errorLine_->hide();
    column->addWidget(errorLine_);
    return column;
}

void KitFormSheet::setFormHeading(const QString& title, const QString& subject) {
    // Both labels must exist, so openFormColumn() comes first; the getters below answer an empty
    // text without it.
    title_->setText(title);
    subject_->setText(subject);
}

QString KitFormSheet::formTitle() const {
    return title_ ? title_->text() : QString();
}

QString KitFormSheet::formSubject() const {
    return subject_ ? subject_->text() : QString();
}

void KitFormSheet::renderFormError() {
    if (!errorLine_)
        return;
    errorLine_->setText(error_);
    errorLine_->setVisible(!error_.isEmpty());
}
