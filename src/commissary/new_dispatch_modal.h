#pragma once

#include <QString>

// The commissary's short number text: a whole value as an integer, any other with two
// decimals, trailing zeros and a bare decimal point removed (2.5, 3.46; 2.004 gives 2).
QString fmtNum(double value);
