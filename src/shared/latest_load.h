#pragma once

#include <QtGlobal>

// Loads that may overlap (a pull while a reload runs, reloads after decisions) must not let
// an older answer that arrives last replace a newer one. Each load takes a ticket when it
// starts; only the holder of the most recent ticket applies its result, whatever the order
// in which the answers arrive.
class LatestLoadGuard {
public:
    using Ticket = quint64;

    // A new load starts; every earlier ticket stops counting.
    Ticket begin() { return ++latest_; }
    bool isLatest(Ticket ticket) const { return ticket == latest_; }
    // No load counts any more (the page is being rebuilt or closed).
    void dropAll() { ++latest_; }

private:
    Ticket latest_ = 0;
};
