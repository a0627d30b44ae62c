#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

// Marks a text field as failing validation: the error border of the theme.
void setFieldError(QWidget* field, bool error);

// A labelled text field of the theme: the label above the filled field, an optional
// leading icon, an optional show/hide toggle for passwords, and an error or counter line.
class KitTextField : public QWidget {
    Q_OBJECT
public:
    explicit KitTextField(const QString& label = {}, QWidget* parent = nullptr);
    ~KitTextField() override;

    QLineEdit* lineEdit() const { return edit_; }
    QLabel* labelWidget() const { return label_; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setLeadingIcon(const QString& iconName);
    // Hidden input with a trailing eye button; the two tooltips name what a tap does.
    void setPasswordToggle(bool enabled, const QString& showToolTip = {},
                           const QString& hideToolTip = {});
    bool isTextHidden() const;
    void setTextHidden(bool hidden);
    // Emails, codes and addresses are written left to right in every language.
    void setLeftToRight(bool ltr);
    void setMaxLength(int length);
    void setCounterVisible(bool visible);
    // Empty clears the error.
    void setErrorText(const QString& error);
    QString errorText() const;
    // Enter presses the main action of the form around the field (KitMainAction); off for a
    // field whose Enter does something of its own.
    void setSubmitsOnEnter(bool submits) { submitsOnEnter_ = submits; }
    bool submitsOnEnter() const { return submitsOnEnter_; }

Q_SIGNALS:
    void textChanged(const QString& text);
    void textHiddenChanged(bool hidden);

protected:
    void changeEvent(QEvent* event) override;
    // Disabled or hidden while its field has the focus: the focus waits nearby (and comes
    // back once enabled) instead of moving on to the next control.
    bool focusNextPrevChild(bool next) override;

private:
    void refreshIcons();
    QLineEdit::ActionPosition iconPosition(bool leading) const;
    void placeIcon(QAction* action, QLineEdit::ActionPosition& at, bool leading);
    void refreshFooter();

    QLabel* label_;
    QLineEdit* edit_;
    QLabel* footer_;
    QAction* leading_ = nullptr;
    QAction* toggle_ = nullptr;
    QLineEdit::ActionPosition leadingAt_ = QLineEdit::LeadingPosition;
    QLineEdit::ActionPosition toggleAt_ = QLineEdit::TrailingPosition;
    QString leadingName_;
    QString showTip_;
    QString hideTip_;
    QString error_;
    bool counter_ = false;
    bool submitsOnEnter_ = true;
    QPointer<QWidget> focusParkedOn_;
    bool focusLostToDisable_ = false;
};
