#pragma once

class GlassPage;
class GlassTopBar;
class QWidget;

struct ScreenFrame {
    GlassPage* page;
    GlassTopBar* bar;
};

// Fills `screen` with a glass page under a top bar whose back button asks the page navigator
// to go back (the page on top may still veto it). The caller sets the body and bar actions.
ScreenFrame addScreenFrame(QWidget* screen);
