#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class GlassCard;
class KitButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TextInputDialog;

// The frame every approval card shares: the glass card, the head with the kind's icon, the
// name and the line under it, the decision buttons at the trailing end, and the optional
// rejection note. The card itself fills in its rows and texts in render(), which runs again
// on a language change.
class ApprovalCardFrame : public QWidget {
    Q_OBJECT
public:
    // The rejection note, or none when the reason was left empty.
    using RejectHandler = std::function<void(std::optional<QString> note)>;

protected:
    struct Head {
        QString icon;
        QColor accent;
        qreal iconRadius = -1; // the icon box's corner; -1 a circle
        int spacing = 10;      // between the card's rows
        QString nameObject;
        QString subtitleObject;
    };
    ApprovalCardFrame(const QString& objectName, const Head& head, QWidget* parent);

    // A plain, wrapped text line in the reading direction; an empty role keeps the body style.
    static QLabel* textLabel(QWidget* parent, const QString& role = {});

    GlassCard* card() const { return card_; }
    QVBoxLayout* column() const { return column_; }
    QHBoxLayout* head() const { return head_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* subtitleLabel() const { return subtitle_; }

    // The row of decision buttons, added below the card's other rows.
    QWidget* addDecisionRow();
    KitButton* addDecision(QWidget* row, bool approve, const QString& objectName);

    // Asks for the optional reason, the title and limits given, and passes it on to onReject
    // at once, while the card is shown.
    TextInputDialog* openRejectDialog(const QString& title, int maxLength, bool showCounter,
                                      const RejectHandler& onReject);

    void changeEvent(QEvent* event) override;
    virtual void render() = 0;

private:
    GlassCard* card_;
    QVBoxLayout* column_;
    QHBoxLayout* head_;
    QLabel* name_;
    QLabel* subtitle_;
};
