#pragma once

#include <QLabel>

// A plain-text label of at most a given number of lines (one unless set) that wraps at word
// boundaries and cuts the rest of its text with an ellipsis on its last line, instead of
// widening its layout or being clipped. `fullText()` is the text as given.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    void setMaximumLines(int lines);
    int maximumLines() const { return lines_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString full_;
    int lines_ = 1;
};
