#include "design_system/kit_form.h"

#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea* kitScrolledColumn(QWidget* parent, QVBoxLayout** column) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    if (!answer_.settle(answer))
        return;
    closeOverlay();
    Q_EMIT answered(answer);
}

void KitFormSheet::refuse(const QString& error) {
    error_ = error;
    render();
}
