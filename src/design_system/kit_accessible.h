#pragma once

// What a screen reader says for the kit's own controls: a tappable card that has no name of
// its own is named by the texts it shows, in their order, so that a card reused for another
// record says that record. Installed once, by the first card.
void installKitAccessibility();
