#pragma once

#include <QWidget>

// The plain first page shown while the app decides where to go.
class StartPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPage(QWidget* parent = nullptr);
};
