#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

// The column of the sign-in page: the views it is given, stretched to its width, in order.
// The page centres it, scrolls it and limits it to the width of what it shows (a form signed
// out, a list signed in).
class SignInBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 24;

    explicit SignInBody(QWidget* parent = nullptr);

    // Replaces the views shown. The old ones go later, so a view may be replaced from inside
    // one of its own signals.
    void setViews(const QList<QWidget*>& views);
    QList<QWidget*> views() const { return views_; }

private:
    QVBoxLayout* column_;
    QList<QWidget*> views_;
};
