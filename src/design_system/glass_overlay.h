#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <optional>

class GlassCard;
class QVBoxLayout;

// A modal layer inside the window of the widget that opens it: a scrim over the whole
// window and a glass card, centred (dialogs) or at the foot (sheets). It never runs an event
// loop of its own; results come back through signals, callbacks or futures.
class GlassOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Placement { Centre, Bottom };

    // `context` is the widget that asks; the overlay closes when it goes away.
    explicit GlassOverlay(QWidget* context, Placement placement = Placement::Centre);

    GlassCard* card() const { return card_; }
    QVBoxLayout* cardLayout() const;
    QWidget* context() const { return context_; }

    // Dismissible overlays close on a tap on the scrim and on Escape. Escape never reaches
    // the page below (its back shortcut) while the overlay is open; Enter presses the
    // overlay's main action (KitMainAction) unless the focused control takes Enter itself
    // (a kit text field decides itself, a multi-line text keeps it for its new lines).
    void setDismissible(bool dismissible) { dismissible_ = dismissible; }
    bool isDismissible() const { return dismissible_; }
    // Off: a tap on the scrim never closes the overlay, while Escape still follows
    // setDismissible (a dialog that only its own buttons and the back action close).
    void setTapOutsideDismisses(bool dismisses) { tapOutsideDismisses_ = dismisses; }
    bool tapOutsideDismisses() const { return tapOutsideDismisses_; }
    // Escape presses this button, whatever setDismissible says: it does what the button does
    // and nothing while the button is hidden or disabled (a request that cannot be left).
    void setCloseButton(QAbstractButton* button) { closeButton_ = button; }
    QAbstractButton* closeButton() const { return closeButton_; }
    void setCardMaxWidth(int width);
    // A card no taller than this (its content scrolls inside), and the space kept free to
    // the window's sides and to its top and bottom instead of the placement's usual margin.
    void setCardMaxHeight(int height) { maxHeight_ = height; }
    void setCardInsets(int sides, int topAndBottom);
    // A card of this share of the window's height (a tall sheet) instead of its content's
    // height; none goes back to the content's.
    void setHeightFraction(std::optional<qreal> fraction);
    std::optional<qreal> heightFraction() const { return heightFraction_; }

    void open();
    // Closes as if dismissed (the scrim or Escape): emits dismissed().
    void dismiss();
    // Closes without a signal of its own; the overlay deletes itself later.
    void closeOverlay();
    bool isClosing() const { return closing_; }

Q_SIGNALS:
    void dismissed();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Subclasses answer "no answer" here; called once, also when the context goes away.
    virtual void onDismissed() {}

private:
    void place();
    void quietScrollAreas();
    QList<QWidget*> focusChain() const;

    QPointer<QWidget> context_;
    // Where the focus goes back to when the overlay closes: the control that opened it.
    QPointer<QWidget> returnFocus_;
    QPointer<QAbstractButton> closeButton_;
    Placement placement_;
    GlassCard* card_;
    int maxWidth_;
    std::optional<int> maxHeight_;
    std::optional<QSize> insets_; // width: the sides, height: top and bottom
    std::optional<qreal> heightFraction_;
    bool dismissible_ = true;
    bool tapOutsideDismisses_ = true;
    bool closing_ = false;
};
