#include "design_system/sideways_row.h"

#include <QScrollArea>

QScrollArea* sidewaysRow(QWidget* row, QWidget* parent, int barRoom) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(row);
    // The keyboard stops on the chips inside, never on the strip itself (a stop without a
    // name); the strip still scrolls to the chip that takes the focus.
    area->setFocusPolicy(Qt::NoFocus);
    row->setAutoFillBackground(false);
    if (barRoom >= 0)
        area->setFixedHeight(row->sizeHint().height() + barRoom);
    return area;
}
