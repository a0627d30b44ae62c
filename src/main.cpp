#include "main.h"

#include "app/start_page.h"

QWidget* createKaveloraApplication(QWidget* parent) { return new StartPage(parent); }
