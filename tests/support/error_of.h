#pragma once

#include <QString>

// The message of the `Error` that `action` raises, or "<not raised>"; other exceptions go on
// to the test.
template <class Error, class Action> QString errorOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("<not raised>");
}
