#pragma once

#include <QWidget>
#include <functional>

class KitTextField;
class QCheckBox;

// The inputs of the sign-in panel over the screen's own three text fields: e-mail,
// password (with its show/hide toggle), the "Remember account" box and the verification
// code. It holds no state: the fields and the remember flag belong to the screen.
class SignInFields : public QWidget {
    Q_OBJECT
public:
    SignInFields(KitTextField* email, KitTextField* password, KitTextField* code, bool enabled,
                 bool remember, std::function<void(bool)> onRemember, QWidget* parent = nullptr);

    QCheckBox* rememberBox() const { return remember_; }

    // Sets up a field the screen made: one line, left to right in every language, without
    // suggestions or autocorrection.
    static void prepareEmail(KitTextField* field);
    static void preparePassword(KitTextField* field);
    static void prepareCode(KitTextField* field);
    // The labels in the current language.
    static void translate(KitTextField* email, KitTextField* password, KitTextField* code);

private:
    QCheckBox* remember_;
};
