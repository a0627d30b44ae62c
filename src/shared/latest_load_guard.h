#pragma once

#include <QtGlobal>

// Tells the answer of the last load begun for the current subject from every other one, so
// overlapping loads (a pull while a reload runs, reloads after decisions) never let an older
// answer that arrives last replace a newer one. A subject (a session) that is replaced counts
// as another even when the new value looks the same, so the owner calls replaceSubject() at
// every replacement instead of comparing values.
class LatestLoadGuard {
public:
    struct Ticket {
        quint64 generation = 0;
        quint64 subject = 0;
    };

    // Every load that runs takes a ticket; only the newest one stays current.
    Ticket begin() { return {++generation_, subject_}; }
    void replaceSubject() { ++subject_; }
    bool isCurrent(const Ticket& ticket) const {
        return ticket.generation == generation_ && ticket.subject == subject_;
    }
    quint64 generation() const { return generation_; }

private:
    quint64 generation_ = 0;
    quint64 subject_ = 0;
};
