#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A labelled text field of several lines, the multi-line sibling of KitTextField: the label
// above a plain-text editor of a fixed number of lines, an optional length limit. Tab moves
// the focus on rather than typing a tab; texts are plain, never rich. The text stands on the
// side its first strong letter reads from (Arabic at the right, Latin at the left), taken
// again on every change; an empty field follows the screen's direction.
class KitTextArea : public QWidget {
    Q_OBJECT
public:
    explicit KitTextArea(const QString& label = {}, int lines = 2, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return edit_; }
    QLabel* labelWidget() const { return label_; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    // 0: no limit. Longer text (typed or pasted) is cut at the limit.
    void setMaxLength(int length);
    int maxLength() const { return maxLength_; }
    // Always left to right (an address, a signed payload), whatever the text.
    void setLeftToRight(bool ltr);
    // The side the text stands on now: Qt::AlignLeft or Qt::AlignRight.
    Qt::Alignment textSide() const;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitHeight();
    void alignToText();

    QLabel* label_;
    QPlainTextEdit* edit_;
    int lines_;
    int maxLength_ = 0;
    bool leftToRight_ = false;
};
