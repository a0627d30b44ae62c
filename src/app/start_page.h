#pragma once

#include <QWidget>

// What shows while the stored identity is read: the logo and a small orange progress ring
// on a near-white page.
class StartPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPage(QWidget* parent = nullptr);
};
