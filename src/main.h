#pragma once

#include <QWidget>

// The application's entry: builds the root content that the host embeds in its window.
QWidget* createKaveloraApplication(QWidget* parent);
