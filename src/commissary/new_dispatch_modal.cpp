#include "commissary/new_dispatch_modal.h"

#include "commissary/prep_line_draft.h"

QString fmtNum(double value) {
    return trimmedDecimalText(value, 2);
}
