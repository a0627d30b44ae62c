#pragma once

#include <QUrl>

// Accepts https origins, and plain http only for loopback and private IPv4 literals in
// canonical dotted decimal (what QUrl leaves with a leading zero is a DNS name);
// returns the bare origin or raises ArgumentError("A secure store origin is required.").
QUrl validateStoreOrigin(const QUrl& uri);

// The origin text: scheme "://" host, and ":" port only when not the scheme's default.
QString originText(const QUrl& origin);
