#pragma once

#include <QPointer>
#include <QPushButton>

class ProgressRing;

enum class ButtonVariant { Tonal, Filled, Outlined, Text };

// A push button in one of the kit's variants, with an optional kit icon whose colour follows
// the variant and the theme. Danger buttons use the error colour. While busy (a wait that the
// button started) a turning ring stands where the icon goes.
class KitButton : public QPushButton {
    Q_OBJECT
public:
    explicit KitButton(const QString& text, ButtonVariant variant = ButtonVariant::Filled,
                       const QString& iconName = {}, QWidget* parent = nullptr);

    void setVariant(ButtonVariant variant);
    ButtonVariant variant() const { return variant_; }
    void setDanger(bool danger);
    bool isDanger() const { return danger_; }
    void setIconName(const QString& name);
    QString iconName() const { return iconName_; }

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    ProgressRing* busyRing() const { return ring_; }

    // `text` shown as it is: a button reads "&" as the mark of a keyboard mnemonic, so
    // "Create & Request" would show as "Create _Request"; the kit uses no mnemonics.
    static QString literalText(const QString& text);

    // The kit button whose click is being handled now (until the event loop turns), so that
    // the wait it starts can be shown on it.
    static KitButton* clickedNow();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Enter presses a focused kit button as Space does; Qt does so only inside a QDialog.
    void keyPressEvent(QKeyEvent* event) override;
    // Disabled while focused (busy): the focus waits nearby and comes back once enabled.
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void placeRing();
    // Where the icon goes and, when asked, the text beside it.
    QRect iconRect(QRect* label = nullptr) const;

    ButtonVariant variant_;
    QString iconName_;
    bool danger_ = false;
    bool refreshing_ = false;
    bool busy_ = false;
    ProgressRing* ring_ = nullptr;
    static QPointer<KitButton> clickedNow_;
    QPointer<QWidget> focusParkedOn_;
};

// Gives a plain QPushButton a variant through the style sheet (no icon handling).
void setButtonVariant(QPushButton* button, ButtonVariant variant, bool danger = false);
