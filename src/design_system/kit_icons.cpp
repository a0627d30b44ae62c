/*
 * Turns a table of small SVG fragments into icons of any colour and size. Lookups by name go
 * through a hash built on first use, kitIconSvg wraps the found fragment in a complete SVG
 * document, and renderIcon rasterises that document, flipped if asked. Two routes lead there:
 * kitIcon returns a QIcon whose engine renders on demand, and kitIconPixmap returns one finished
 * pixmap. Both share the application-wide QPixmapCache under different key prefixes, so they
 * belong on the GUI thread. The layout direction is settled when an icon or pixmap is requested,
 * so a later direction change needs a new request.
 */
#include "design_system/kit_icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// One row of the icon table. The pointers refer to string literals, so entries own nothing and
// their addresses stay valid for the whole run.
struct IconEntry {
    // The lookup key, matched exactly and with case, and read as Latin-1.
    const char* name;
    // SVG elements without the surrounding svg and g tags, in coordinates of a 24 by 24 box.
    // Stroke colour, width 2 and round ends are inherited from the group that kitIconSvg adds,
    // unless an element sets its own, as the 2.6 stroke in "restaurant_menu_filled" does.
    const char* body;
    // True when the drawing must be flipped in a right-to-left layout. It belongs to the name, not
    // to a single call, so callers cannot override it per icon.
    bool directional;
};

// Line icons are stroked in the icon colour ("C"); filled shapes say fill="C" themselves.
// Dots are small filled circles: a zero-length stroke does not render everywhere.
constexpr IconEntry kIcons[] = {
    {"chevron_forward", R"(<path d="M9 5l7 7-7 7"/>)", true},
    {"chevron_back", R"(<path d="M15 5l-7 7 7 7"/>)", true},
    {"chevron_down", R"(<path d="M5 9l7 7 7-7"/>)", false},
    {"chevron_up", R"(<path d="M5 15l7-7 7 7"/>)", false},
    {"arrow_back", R"(<path d="M20 12H4M10 6l-6 6 6 6"/>)", true},
    {"arrow_forward", R"(<path d="M4 12h16M14 6l6 6-6 6"/>)", true},
    {"close", R"(<path d="M6 6l12 12M18 6L6 18"/>)", false},
    {"refresh", R"(<path d="M20 12a8 8 0 1 1-2.34-5.66"/><path d="M20 4v5h-5"/>)", false},
    {"sync",
     R"(<path d="M4 12a8 8 0 0 1 13.66-5.66L20 8.5"/><path d="M20 4v4.5h-4.5"/><path d="M20 12a8 8 0 0 1-13.66 5.66L4 15.5"/><path d="M4 20v-4.5h4.5"/>)",
     false},
    {"language",
     R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>)",
     false},
    {"light_mode",
     R"(<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2M12 19.5v2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M2.5 12h2M19.5 12h2M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>)",
     false},
    {"dark_mode", R"(<path d="M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z"/>)", false},
    {"mail",
     R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5L12 13l8.5-6.5"/>)",
     false},
    {"lock",
     R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3"/>)",
     false},
    {"visibility",
     R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)",
     false},
    {"visibility_off",
     R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M3.5 3.5l17 17"/>)",
     false},
    {"shield", R"(<path d="M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6z"/>)", false},
    {"shield_check",
     R"(<path d="M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6z"/><path d="M8.5 12l2.5 2.5 4.5-4.5"/>)",
     false},
    {"admin",
     R"(<path d="M12 3l8 3v6c0 4.5-3.4 8.3-8 9-4.6-.7-8-4.5-8-9V6z"/><circle cx="12" cy="10" r="2.5"/><path d="M8 16.5c.8-1.6 2.3-2.5 4-2.5s3.2.9 4 2.5"/>)",
     false},
    {"crown", R"(<path d="M4.5 16.5L3 7.5l5 4 4-6.5 4 6.5 5-4-1.5 9z"/><path d="M4.5 20h15"/>)",
     false},
    {"error",
     R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><circle cx="12" cy="16.5" r="1.1" fill="C" stroke="none"/>)",
     false},
    {"warning",
     R"(<path d="M10.3 4.2L2.6 17.5a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z"/><path d="M12 9.5v4"/><circle cx="12" cy="17" r="1.1" fill="C" stroke="none"/>)",
     false},
    {"info",
     R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><circle cx="12" cy="7.8" r="1.1" fill="C" stroke="none"/>)",
     false},
    {"check", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)", false},
    {"check_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.3l2.8 2.8L16.2 9.5"/>)",
     false},
    {"cancel", R"(<circle cx="12" cy="12" r="9"/><path d="M9 9l6 6M15 9l-6 6"/>)", false},
    {"hourglass",
     R"(<path d="M7 3h10M7 21h10"/><path d="M8 3c0 4 4 5 4 9s-4 5-4 9M16 3c0 4-4 5-4 9s4 5 4 9"/>)",
     false},
    {"camera",
     R"(<path d="M4 8h3l2-3h6l2 3h3a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1z"/><circle cx="12" cy="13.5" r="3.5"/>)",
     false},
    {"switch_camera",
     R"(<path d="M4 8h3l2-3h6l2 3h3a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1z"/><path d="M9 13.5a3 3 0 0 1 5.2-2"/><path d="M15 13.5a3 3 0 0 1-5.2 2"/><path d="M14.5 9.5v2h-2M9.5 17.5v-2h2"/>)",
     false},
    {"photo_library",
     R"(<rect x="7" y="3" width="14" height="14" rx="2"/><path d="M3 7v12a2 2 0 0 0 2 2h12"/><path d="M7 14l4-4 3 3 2-2 5 5"/>)",
     false},
    {"image",
     R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="9.5" r="1.5"/><path d="M21 16l-5-5-9 9"/>)",
     false},
    {"broken_image",
     R"(<path d="M3 13V6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v7"/><path d="M3 17v1a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2v-1"/><path d="M3 13l3 2 3-3 3 3 3-3 3 2 3-2"/>)",
     false},
    {"person", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 3.6-7 8-7s8 3 8 7"/>)", false},
    {"person_filled",
     R"(<circle cx="12" cy="8" r="4.5" fill="C" stroke="none"/><path d="M3.5 21.5c0-4.4 3.8-7.8 8.5-7.8s8.5 3.4 8.5 7.8z" fill="C" stroke="none"/>)",
     false},
    {"person_add",
     R"(<circle cx="10" cy="8" r="4"/><path d="M2.5 21c0-4 3.4-7 7.5-7 1.6 0 3 .4 4.2 1.1"/><path d="M19 14v6M16 17h6"/>)",
     false},
    {"group",
     R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6"/><circle cx="17" cy="9" r="2.8"/><path d="M17 14.5c2.7 0 4.5 2 4.5 5"/>)",
     false},
    {"group_filled",
     R"(<circle cx="9" cy="8" r="4" fill="C" stroke="none"/><path d="M2 20.5c0-3.9 3.1-6.8 7-6.8s7 2.9 7 6.8z" fill="C" stroke="none"/><circle cx="17.2" cy="9" r="3.1" fill="C" stroke="none"/><path d="M17.5 20.5c0-2.6-.9-4.7-2.4-6.1.7-.3 1.4-.4 2.1-.4 2.8 0 4.8 2.4 4.8 6.5z" fill="C" stroke="none"/>)",
     false},
    {"home", R"(<path d="M3 11l9-7 9 7"/><path d="M5 9.5V20h5v-6h4v6h5V9.5"/>)", false},
    {"home_filled",
     R"(<path d="M12 3.2L2.4 10.6l1.2 1.6L5 11.1V21h5v-6h4v6h5v-9.9l1.4 1.1 1.2-1.6z" fill="C" stroke="none"/>)",
     false},
    {"clock", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)", false},
    {"clock_filled",
     R"(<path fill-rule="evenodd" d="M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z M11 6.5h2v5l3.4 2-1 1.7L11 12.6z" fill="C" stroke="none"/>)",
     false},
    {"restaurant_menu",
     R"(<path d="M7 3v18M4.5 3v5a2.5 2.5 0 0 0 5 0V3"/><path d="M17 21V3c-2.2 1.2-3.5 3.8-3.5 7v3H17"/>)",
     false},
    {"restaurant_menu_filled",
     R"(<path d="M7 3v18M4.5 3v5a2.5 2.5 0 0 0 5 0V3" stroke-width="2.6"/><path d="M17.8 21.5V2.5c-3 1.2-5 4.2-5 8v3.5h5z" fill="C" stroke="none"/>)",
     false},
    {"truck",
     R"(<path d="M2 6h11v10H2z"/><path d="M13 9h4l4 4v3h-8"/><circle cx="6.5" cy="17.5" r="2"/><circle cx="17" cy="17.5" r="2"/>)",
     false},
    {"truck_filled",
     R"(<path d="M1.5 5.5h12v11h-12z" fill="C" stroke="none"/><path d="M13.5 8.5h4l4 4v4h-8z" fill="C" stroke="none"/><circle cx="6.5" cy="18" r="2.5" fill="C" stroke="none"/><circle cx="17" cy="18" r="2.5" fill="C" stroke="none"/>)",
     false},
    {"dashboard",
     R"(<rect x="3" y="3" width="8" height="10" rx="1.5"/><rect x="13" y="3" width="8" height="6" rx="1.5"/><rect x="13" y="11" width="8" height="10" rx="1.5"/><rect x="3" y="15" width="8" height="6" rx="1.5"/>)",
     false},
    {"qr_scanner",
     R"(<path d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/><path d="M7 12h10"/>)",
     false},
    {"qr_code",
     R"(<rect x="4" y="4" width="6" height="6" rx="1"/><rect x="14" y="4" width="6" height="6" rx="1"/><rect x="4" y="14" width="6" height="6" rx="1"/><path d="M14 14h2v2h-2zM18 18h2v2h-2zM14 19h1M19 14h1"/>)",
     false},
    {"smartphone", R"(<rect x="6" y="2" width="12" height="20" rx="2.5"/><path d="M11 18h2"/>)",
     false},
    {"tablet", R"(<rect x="4" y="3" width="16" height="18" rx="2.5"/><path d="M11 18h2"/>)", false},
    {"android",
     R"(<path d="M5 17v-3a7 7 0 0 1 14 0v3z"/><path d="M8.5 8.5L7 6M15.5 8.5L17 6"/><path d="M9.5 13.5h.01M14.5 13.5h.01"/>)",
     false},
    {"desktop", R"(<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M8 20h8M12 16v4"/>)",
     false},
    {"system_update",
     R"(<rect x="6" y="2" width="12" height="20" rx="2.5"/><path d="M12 7v7M9 11l3 3 3-3"/>)",
     false},
    {"storefront",
     R"(<path d="M4.5 10.5V20h15v-9.5"/><path d="M3 7.5L4.5 4h15L21 7.5a3 3 0 0 1-6 0 3 3 0 0 1-6 0 3 3 0 0 1-6 0z"/><path d="M10 20v-5h4v5"/>)",
     false},
    {"badge",
     R"(<rect x="3" y="6" width="18" height="14" rx="2"/><path d="M9 6V4h6v2"/><circle cx="9" cy="12.5" r="2"/><path d="M6 17c.6-1.3 1.7-2 3-2s2.4.7 3 2M14.5 11.5h3.5M14.5 15h2.5"/>)",
     false},
    {"approval",
     R"(<path d="M12 2.5l2.3 1.7 2.9-.1.9 2.7 2.4 1.7-.9 2.7.9 2.7-2.4 1.7-.9 2.7-2.9-.1L12 19.9l-2.3-1.7-2.9.1-.9-2.7-2.4-1.7.9-2.7-.9-2.7 2.4-1.7.9-2.7 2.9.1z"/><path d="M8.8 11.2l2.2 2.2 4.2-4.2"/>)",
     false},
    {"inbox",
     R"(<path d="M3 13l3-8h12l3 8v6a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z"/><path d="M3 13h5l1.5 2.5h5L16 13h5"/>)",
     false},
    {"delete",
     R"(<path d="M4 7h16M9 7V4h6v3"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5.5M14 11v5.5"/>)",
     false},
    {"link_off",
     R"(<path d="M10 6.5l1.3-1.3a4 4 0 0 1 5.7 5.7l-1.3 1.3"/><path d="M14 17.5l-1.3 1.3a4 4 0 0 1-5.7-5.7l1.3-1.3"/><path d="M3.5 3.5l17 17"/>)",
     false},
    {"login",
     R"(<path d="M10 17l5-5-5-5M15 12H3"/><path d="M14 3h5a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-5"/>)",
     true},
    {"logout",
     R"(<path d="M16 17l5-5-5-5M21 12H9"/><path d="M10 3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h5"/>)",
     true},
    {"fingerprint",
     R"(<path d="M6.5 5.5A9 9 0 0 1 17.5 5.5"/><path d="M5 12a7 7 0 0 1 14 0v1"/><path d="M8.5 19.5a9 9 0 0 0 .5-3V12a3 3 0 0 1 6 0v3"/><path d="M12 12v4a10 10 0 0 1-1.5 5"/><path d="M15 18.5c-.2.9-.5 1.7-.9 2.5"/>)",
     false},
    {"location",
     R"(<path d="M12 21s-7-6.2-7-11.5a7 7 0 0 1 14 0C19 14.8 12 21 12 21z"/><circle cx="12" cy="9.5" r="2.5"/>)",
     false},
    {"location_off",
     R"(<path d="M9.2 4.6A7 7 0 0 1 19 9.5c0 1.9-.9 3.9-2.1 5.7M14.6 17.8C13.3 19.6 12 21 12 21s-7-6.2-7-11.5c0-.9.2-1.8.5-2.6"/><path d="M3 3l18 18"/>)",
     false},
    {"app_settings",
     R"(<rect x="3.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="13.5" y="3.5" width="7" height="7" rx="1.5"/><rect x="3.5" y="13.5" width="7" height="7" rx="1.5"/><circle cx="17" cy="17" r="2"/><path d="M17 13.5v1.5M17 19v1.5M13.5 17H15M19 17h1.5"/>)",
     false},
    {"business",
     R"(<rect x="4" y="3" width="10" height="18" rx="1"/><path d="M14 9h5a1 1 0 0 1 1 1v11"/><path d="M2 21h20M7.5 7h3M7.5 11h3M7.5 15h3"/>)",
     false},
    {"clipboard_check",
     R"(<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 4V3h6v1"/><path d="M9 13l2 2 4-4"/>)",
     false},
    {"zoom_in",
     R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21M8 10.5h5M10.5 8v5"/>)",
     false},
    {"zoom_out", R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21M8 10.5h5"/>)",
     false},
    {"cloud_upload",
     R"(<path d="M7 18a4.5 4.5 0 0 1-.5-9 6 6 0 0 1 11.5 1.5 3.8 3.8 0 0 1-.5 7.5z"/><path d="M12 16v-5M9.5 13.5L12 11l2.5 2.5"/>)",
     false},
    {"cloud_off",
     R"(<path d="M7 18a4.5 4.5 0 0 1-.5-9 6 6 0 0 1 11.5 1.5 3.8 3.8 0 0 1-.5 7.5z"/><path d="M3.5 3.5l17 17"/>)",
     false},
    {"wifi_off",
     R"(<path d="M2 8.5a15 15 0 0 1 20 0M5.5 12a10 10 0 0 1 13 0M9 15.5a5 5 0 0 1 6 0"/><circle cx="12" cy="19" r="1.2" fill="C" stroke="none"/><path d="M3.5 3.5l17 17"/>)",
     false},
    {"search", R"(<circle cx="11" cy="11" r="7"/><path d="M16.5 16.5L21 21"/>)", false},
    {"add", R"(<path d="M12 5v14M5 12h14"/>)", false},
    {"remove", R"(<path d="M5 12h14"/>)", false},
    {"remove_circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12h8"/>)", false},
    {"radio_checked",
     R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="4.5" fill="C"/>)", false},
    {"radio_unchecked", R"(<circle cx="12" cy="12" r="9"/>)", false},
    {"category",
     R"(<path d="M12 3l4.5 7.5h-9z"/><circle cx="17" cy="17" r="3.5"/><rect x="3.5" y="13.5" width="7" height="7" rx="1"/>)",
     false},
    {"tune",
     R"(<path d="M4 7h9M17 7h3M4 17h3M11 17h9"/><circle cx="15" cy="7" r="2"/><circle cx="9" cy="17" r="2"/>)",
     false},
    {"edit", R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13.5 6.5l4 4"/>)", false},
    {"copy",
     R"(<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)",
     false},
    {"calendar",
     R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/>)",
     false},
    {"table",
     R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 9.5h18M3 15h18M9 9.5V20"/>)",
     false},
    {"person_pin",
     R"(<path d="M12 22s7-6.2 7-12a7 7 0 0 0-14 0c0 5.8 7 12 7 12z"/><circle cx="12" cy="8.5" r="2.2"/><path d="M8.6 14c.7-1.6 2-2.4 3.4-2.4s2.7.8 3.4 2.4"/>)",
     false},
    {"person_off",
     R"(<circle cx="10" cy="8" r="4"/><path d="M2.5 21c0-4 3.4-7 7.5-7 1.6 0 3 .4 4.2 1.1"/><path d="M16 15l5 5M21 15l-5 5"/>)",
     false},
    {"more_vert",
     R"(<circle cx="12" cy="5.5" r="1.6" fill="C" stroke="none"/><circle cx="12" cy="12" r="1.6" fill="C" stroke="none"/><circle cx="12" cy="18.5" r="1.6" fill="C" stroke="none"/>)",
     false},
    {"filter", R"(<path d="M3 5h18l-7 8.5V20l-4-2v-4.5z"/>)", false},
    {"download",
     R"(<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5"/><path d="M4 17v2a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-2"/>)",
     false},
    {"upload",
     R"(<path d="M12 15V4M7.5 8.5L12 4l4.5 4.5"/><path d="M4 17v2a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-2"/>)",
     false},
    {"history",
     R"(<path d="M4 12a8 8 0 1 0 2.34-5.66L4 8.5"/><path d="M4 4v4.5h4.5"/><path d="M12 8v4.5l3 1.8"/>)",
     false},
    {"category",
     R"(<path d="M12 3l4.5 7.5h-9z"/><circle cx="17" cy="17" r="3.5"/><rect x="3.5" y="13.5" width="7" height="7" rx="1"/>)",
     false},
    {"inventory",
     R"(<path d="M3 7l9-4 9 4-9 4z"/><path d="M3 7v10l9 4 9-4V7"/><path d="M12 11v10"/>)", false},
    {"payments",
     R"(<rect x="2.5" y="6" width="19" height="12" rx="2"/><circle cx="12" cy="12" r="2.5"/><path d="M6 9.5v5M18 9.5v5"/>)",
     false},
    {"kitchen",
     R"(<path d="M5 11h14v8a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2z"/><path d="M3 11h18"/><path d="M9 7.5c0-1.5 1-1.5 1-3M14 7.5c0-1.5 1-1.5 1-3"/>)",
     false},
    {"notifications",
     R"(<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 20.5a2 2 0 0 0 4 0"/>)", false},
    {"settings",
     R"(<circle cx="12" cy="12" r="3"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/>)",
     false},
    {"link",
     R"(<path d="M10 13.5a4 4 0 0 0 5.7.3l3-3a4 4 0 0 0-5.7-5.7l-1.3 1.3"/><path d="M14 10.5a4 4 0 0 0-5.7-.3l-3 3a4 4 0 0 0 5.7 5.7l1.3-1.3"/>)",
     false},
    {"crown", R"(<path d="M3.5 8l4.5 4 4-6.5 4 6.5 4.5-4-1.8 10H5.3z"/><path d="M5.5 20.5h13"/>)",
     false},
    {"touch",
     R"(<path d="M9.5 12.5V5.5a1.5 1.5 0 0 1 3 0v5l4.7 1a2 2 0 0 1 1.6 2.3l-.9 5.2H10.5L6.6 14.9a1.4 1.4 0 0 1 2-2z"/><path d="M6.5 7.5a4.5 4.5 0 0 1 9 0"/>)",
     false},
    {"unfold", R"(<path d="M8 9l4-4 4 4M8 15l4 4 4-4"/>)", false},
    {"pending_actions",
     R"(<path d="M16 4h2a1 1 0 0 1 1 1v5"/><path d="M10.5 21H6a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1h2"/><rect x="8" y="2.5" width="8" height="3" rx="1"/><circle cx="16.5" cy="16.5" r="4.5"/><path d="M16.5 14.5v2l1.4 1.2"/>)",
     false},
    {"document",
     R"(<path d="M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14 3v5h5M8.5 13h7M8.5 17h5"/>)",
     false},
    {"signed_document",
     R"(<path d="M6 3h8l5 5v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/><path d="M14 3v5h5"/><path d="M8 17c1-2 2-3 3-1.5s2 1 3-1l1 2h2"/>)",
     false},
    {"calendar_check",
     R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/><path d="M9 15l2 2 4-4"/>)",
     false},
    {"calendar_day",
     R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M3 10h18M8 3v4M16 3v4"/><rect x="7" y="13" width="4" height="4" rx="0.8" fill="C" stroke="none"/>)",
     false},
    {"person_check",
     R"(<circle cx="10" cy="8" r="4"/><path d="M3 20c.8-3.5 3.5-5.5 7-5.5 1.3 0 2.5.3 3.5.8"/><path d="M15 18.5l2 2 4-4"/>)",
     false},
    {"check_circle_filled",
     R"(<circle cx="12" cy="12" r="9.5" fill="C" stroke="none"/><path d="M7.8 12.3l2.8 2.8 5.6-5.6" stroke="white"/>)",
     false},
    {"open_in_new",
     R"(<path d="M14 4h6v6M20 4l-9 9"/><path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"/>)",
     true},
};

// Index from name to table entry, shared by every lookup here. It is built once, on the first
// call, which avoids depending on the initialisation order of other static objects.
const QHash<QString, const IconEntry*>& iconTable() {
    static const QHash<QString, const IconEntry*> table = [] {
        QHash<QString, const IconEntry*> t;
        // Inserting an existing key replaces its value, so when a name stands in the table twice,
        // the later drawing is the one found.
        for (const IconEntry& e : kIcons)
            t.insert(QString::fromLatin1(e.name), &e);
        return t;
    }();
    // A reference, so lookups do not copy the hash. The entry pointers in it point into kIcons and
    // must not be deleted.
    return table;
}

// Decides whether a drawing is flipped: the direction must be right to left and the icon must be
// directional. For example, "chevron_back" is flipped in a right-to-left layout, while "check"
// looks the same in both.
bool mirroredFor(const QString& name, Qt::LayoutDirection direction) {
    // Auto is resolved to the application's direction here, at call time, so the comparison below
    // sees a concrete value. A widget with a direction of its own has to pass it explicitly.
    if (direction == Qt::LayoutDirectionAuto)
        direction = QGuiApplication::layoutDirection();
    return direction == Qt::RightToLeft && isDirectionalKitIcon(name);
}

// Rasterises one icon without any caching; both cached routes call it on a miss. The size is in
// real pixels, and the image keeps a device pixel ratio of 1, which kitIconPixmap changes
// afterwards on its pixmap.
QImage renderIcon(const QString& name, const QColor& color, QSize devicePixels, bool mirrored) {
    // The premultiplied format is the one QPainter blends into efficiently. A new QImage has
    // uninitialised pixels, so the fill must come before both the drawing and the early return.
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QByteArray svg = kitIconSvg(name, color);
    // An unknown name yields a fully transparent image of the requested size rather than a null
    // one, so the space it takes in a layout stays the same.
    if (svg.isEmpty())
        return image;
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flip has to be set on the painter before rendering. Together the two steps map x to
    // width - x: in an image 40 pixels wide, a point at 10 lands at 30. The scale alone would put
    // the drawing at negative x, outside the image.
    if (mirrored) {
        painter.translate(image.width(), 0);
        painter.scale(-1, 1);
    }
    // Icons are square; keep them square and centred inside a non-square request.
    const int side = qMin(devicePixels.width(), devicePixels.height());
    // A request of 40 by 20 gives a side of 20 and offsets of 10 and 0, so the icon fills the
    // middle. The offsets are equal on both sides, which keeps the icon centred when it is flipped
    // too.
    renderer.render(&painter, QRectF((devicePixels.width() - side) / 2.0,
                                     (devicePixels.height() - side) / 2.0, side, side));
    return image;
}

// Lets a QIcon hold the recipe for an icon instead of its pixels, so the same QIcon is sharp at
// each size it is asked for. Name, colour and mirroring are fixed at construction; mode affects
// the opacity, and the on/off state is ignored.
class KitIconEngine : public QIconEngine {
public:
    KitIconEngine(QString name, QColor color, bool mirrored)
        : name_(std::move(name))
        , color_(color)
        , mirrored_(mirrored) {}

    // Draws by way of pixmap(), so direct painting and pixmap requests share the same cache
    // entries and the same look for disabled icons.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // A painter may have no device at this point; a ratio of 1 then stands in.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rectangle is in logical units, so it is scaled up to real pixels first: 20 by 20 at
        // a ratio of 2 asks for a 40 by 40 pixmap.
        const QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        // Drawing into the rectangle scales the larger pixmap back to its logical size, so its
        // extra pixels end up as detail on a high-DPI screen. Without the target rectangle it
        // would appear too large.
        painter->drawPixmap(rect, pm);
    }

    // The size is taken as real pixels and the result carries no device pixel ratio. Fetches from
    // the pixmap cache and renders on a miss.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // Works on a copy, so that the fading below does not build up over repeated calls.
        QColor color = color_;
        // Disabled icons keep their hue and 38% of their opacity: an opaque colour becomes 0.38,
        // one at 0.5 becomes 0.19. Other modes use the colour unchanged.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        // The key must hold everything that changes the pixels, or one icon would be served in
        // place of another. Opaque #336699 at 40 by 40 gives "kit:check:ff336699:0:40x40". The
        // alpha is part of the colour digits, so the disabled form gets an entry of its own,
        // starting with 61.
        const QString key = QStringLiteral("kit:%1:%2:%3:%4x%5")
                                .arg(name_)
                                .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                                .arg(mirrored_)
                                .arg(size.width())
                                .arg(size.height());
        QPixmap pm;
        if (!QPixmapCache::find(key, &pm)) {
            pm = QPixmap::fromImage(renderIcon(name_, color, size, mirrored_));
            // The cache may drop entries or decline one that is too big. The local pixmap is
            // returned either way, so a failed insert costs a new rendering next time and nothing
            // else.
            QPixmapCache::insert(key, pm);
        }
        return pm;
    }

    // The drawing is vector based and has no native sizes, so whatever is asked for is available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // QIcon calls this when a shared icon has to be detached. The three fields are the engine's
    // whole state, and the caller owns the new object.
    QIconEngine* clone() const override { return new KitIconEngine(name_, color_, mirrored_); }
    // Names the kind of engine, not the single icon; it is unrelated to the cache key built in
    // pixmap().
    QString key() const override { return QStringLiteral("KitIconEngine"); }
    QString iconName() override { return name_; }

private:
    QString name_;
    QColor color_;
    bool mirrored_;
};

} // namespace

// kitIcon uses this as its guard before it creates an engine.
bool hasKitIcon(const QString& name) {
    return iconTable().contains(name);
}

// Walks the array rather than the hash, so the names come in table order and a name listed twice
// appears twice.
QStringList kitIconNames() {
    QStringList names;
    for (const IconEntry& e : kIcons)
        names << QString::fromLatin1(e.name);
    return names;
}

// An unknown name counts as not directional: the hash returns a null pointer for it, which is
// tested before the flag is read.
bool isDirectionalKitIcon(const QString& name) {
    const IconEntry* e = iconTable().value(name);
    return e && e->directional;
}

// The colour is split in two: the hex form carries no alpha, which goes into the group's opacity
// instead. For example, red 51, green 102, blue 153 with alpha 128 becomes "#336699" and "0.502".
QByteArray kitIconSvg(const QString& name, const QColor& color) {
    const IconEntry* e = iconTable().value(name);
    if (!e)
        return {};
    const QByteArray hex = color.name(QColor::HexRgb).toLatin1();
    // QByteArray::number ignores the user's locale, so the decimal separator is a point, as SVG
    // requires.
    const QByteArray opacity = QByteArray::number(color.alphaF(), 'f', 3);
    QByteArray body(e->body);
    // Matches this exact spelling, quotes included, so a table entry written in another way would
    // keep the letter as its fill. Colours written out in an entry, such as the white tick in
    // "check_circle_filled", are left alone.
    body.replace("fill=\"C\"", "fill=\"" + hex + "\"");
    // The group sets no fill and the icon's stroke colour, which the elements inherit. This is why
    // line icons need no colour of their own, while filled shapes name their fill and usually
    // switch the stroke off.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
           "height=\"24\">"
           "<g fill=\"none\" stroke=\"" +
           hex +
           "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" opacity=\"" +
           opacity + "\">" + body + "</g></svg>";
}

QIcon kitIcon(const QString& name, const QColor& color, Qt::LayoutDirection direction) {
    if (!hasKitIcon(name))
        return {};
    // The QIcon takes ownership of the engine. Mirroring is passed as a finished yes or no, so an
    // icon kept across a change of layout direction keeps its old orientation until it is
    // requested again.
    return QIcon(new KitIconEngine(name, color, mirroredFor(name, direction)));
}

// Unlike kitIcon, this does not reject an unknown name: the result is a transparent pixmap of the
// normal size, and it is cached like the others.
QPixmap kitIconPixmap(const QString& name, const QColor& color, int logicalSize,
                      Qt::LayoutDirection direction, qreal devicePixelRatio) {
    // Converts to whole real pixels: 20 at a ratio of 1.5 gives 30. The minimum of 1 keeps a zero
    // or negative size from producing a null image that cannot be painted on.
    const int side = qMax(1, qRound(logicalSize * devicePixelRatio));
    const bool mirrored = mirroredFor(name, direction);
    // Painted on every paint of every card: drawn from its SVG once per look and size.
    const QString key = QStringLiteral("kitpx:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(mirrored)
                            .arg(side)
                            .arg(devicePixelRatio);
    // The ratio is in the key besides the pixel side because the pixmap carries it: 40 at ratio 1
    // and 20 at ratio 2 both have a side of 40, but take up different logical sizes when drawn.
    // The "kitpx" prefix keeps these entries apart from the engine's, which have no ratio set.
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap::fromImage(renderIcon(name, color, QSize(side, side), mirrored));
    // Set before the insert, so that a later cache hit returns a pixmap with the right logical
    // size. Without it, a 20-unit icon at ratio 2 would be drawn 40 units wide.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}
