// Urdu must be drawn where HarfBuzz puts it. Qt shapes with HarfBuzz but places the glyphs
// itself; for some faces (the Nastaliq ones) it puts them tens of pixels off, so that words
// read as other letters. These checks lay out the Urdu texts of the interface with Qt and
// shape the same strings with HarfBuzz's own font functions over the same face, and compare
// glyph by glyph.
#ifdef KAVELORA_TEST_HARFBUZZ

#include "design_system/kavelora_theme.h"
#include "l10n/urdu_table.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <hb.h>
#include <memory>

namespace {

// The words of the report, then every Urdu text of the table.
QStringList urduTexts() {
    QStringList texts{QStringLiteral("استعمال"), QStringLiteral("پالیسی")};
    for (auto it = urduTable().cbegin(); it != urduTable().cend(); ++it)
        texts << it.value();
    return texts;
}

// The parts of `text` that `face` draws in one right-to-left run: cut at characters it
// lacks (another family draws those) and at left-to-right ones (digits, Latin), which the
// bidi algorithm reorders and which a single HarfBuzz buffer would not.
QStringList rightToLeftSegments(const QString& text, const QRawFont& face) {
    QStringList segments;
    QString current;
    auto flush = [&] {
        const QString trimmed = current.trimmed();
        if (!trimmed.isEmpty())
            segments << trimmed;
        current.clear();
    };
    for (const uint ucs : text.toUcs4()) {
        const QChar::Direction dir = QChar::direction(ucs);
        if (!face.supportsCharacter(ucs) || dir == QChar::DirL || dir == QChar::DirEN ||
            dir == QChar::DirAN) {
            flush();
            continue;
        }
        current += QString::fromUcs4(reinterpret_cast<const char32_t*>(&ucs), 1);
    }
    flush();
    return segments;
}

// HarfBuzz reads the face's tables from the font Qt loaded: the very file, not whatever
// fontconfig would pick for the name.
hb_blob_t* tableOf(hb_face_t*, hb_tag_t tag, void* user) {
    const auto* face = static_cast<const QRawFont*>(user);
    const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    auto* data = new QByteArray(face->fontTable(name));
    if (data->isEmpty()) {
        delete data;
        return nullptr;
    }
    return hb_blob_create(data->constData(), static_cast<unsigned>(data->size()),
                          HB_MEMORY_MODE_READONLY, data,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

struct PlacedGlyph {
    quint32 id;
    QPointF at; // pen origin of the glyph: x from the start of the text, y down from baseline
};

// HarfBuzz's glyphs in visual order, left to right.
QList<PlacedGlyph> shapeWithHarfBuzz(const QString& text, const QRawFont& face, int pixelSize) {
    hb_face_t* hbFace = hb_face_create_for_tables(tableOf, const_cast<QRawFont*>(&face), nullptr);
    hb_face_set_upem(hbFace, static_cast<unsigned>(face.unitsPerEm()));
    hb_font_t* font = hb_font_create(hbFace);
    hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    QList<PlacedGlyph> glyphs;
    qreal x = 0, y = 0;
    for (unsigned i = 0; i < count; ++i) {
        glyphs.append({info[i].codepoint,
                       QPointF((x + pos[i].x_offset) / 64.0, (y - pos[i].y_offset) / 64.0)});
        x += pos[i].x_advance;
        y -= pos[i].y_advance;
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    return glyphs;
}

struct QtLayout {
    QList<PlacedGlyph> glyphs; // visual order, left to right
    QRawFont face;             // the face of the first run
    QStringList otherFaces;    // runs drawn by another face
};

// What QPainter draws: QTextLayout's glyph runs, which keep a right-to-left run in logical
// order; reversed here into HarfBuzz's visual order.
QtLayout layOutWithQt(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const QPointF origin(line.naturalTextRect().x(), line.y() + line.ascent());
    QtLayout out;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        if (!out.face.isValid())
            out.face = run.rawFont();
        else if (run.rawFont().familyName() != out.face.familyName())
            out.otherFaces << run.rawFont().familyName();
        QList<PlacedGlyph> placed;
        const QList<quint32> ids = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < ids.size(); ++i)
            placed.append({ids[i], positions[i] - origin});
        if (run.isRightToLeft())
            std::reverse(placed.begin(), placed.end());
        out.glyphs += placed;
    }
    return out;
}

struct Comparison {
    QStringList faults;
    qreal worstOffset = 0; // pixels
    int segments = 0;
};

// Every segment of every text, laid out by Qt in `font` and shaped by HarfBuzz in the face Qt
// chose: the same glyphs, each within one pixel of HarfBuzz's position.
Comparison compareWithHarfBuzz(const QFont& font, const QStringList& texts) {
    Comparison result;
    const QRawFont face = QRawFont::fromFont(font);
    for (const QString& text : texts) {
        for (const QString& segment : rightToLeftSegments(text, face)) {
            ++result.segments;
            const QtLayout qt = layOutWithQt(segment, font);
            if (!qt.otherFaces.isEmpty() || qt.face.familyName() != face.familyName()) {
                result.faults << QStringLiteral("%1: drawn partly in %2")
                                     .arg(segment,
                                          (qt.otherFaces + QStringList{qt.face.familyName()})
                                              .join(QStringLiteral(", ")));
                continue;
            }
            const QList<PlacedGlyph> hb = shapeWithHarfBuzz(segment, qt.face, font.pixelSize());
            QList<quint32> qtIds, hbIds;
            for (const PlacedGlyph& g : qt.glyphs)
                qtIds << g.id;
            for (const PlacedGlyph& g : hb)
                hbIds << g.id;
            if (qtIds != hbIds) {
                result.faults << QStringLiteral("%1: other glyphs than HarfBuzz's").arg(segment);
                continue;
            }
            // Qt keeps each advance in 26.6 fixed point, so a long line may drift by up to
            // 1/64 px per glyph before it; that is not misplacement, which is tens of pixels.
            qreal worst = 0;
            bool misplaced = false;
            for (qsizetype i = 0; i < hb.size(); ++i) {
                const QPointF d = qt.glyphs[i].at - hb[i].at;
                const qreal off = std::max(qAbs(d.x()), qAbs(d.y()));
                worst = std::max(worst, off);
                misplaced = misplaced || off > 1.0 + qreal(i) / 64.0;
            }
            result.worstOffset = std::max(result.worstOffset, worst);
            if (misplaced)
                result.faults << QStringLiteral("%1: a glyph %2 px from HarfBuzz's place")
                                     .arg(segment)
                                     .arg(worst, 0, 'f', 1);
        }
    }
    return result;
}

struct Size {
    int pixels;
    QFont::Weight weight;
};
// The body size, a tab label, list titles (bold) and headlines.
const Size kSizes[] = {
    {14, QFont::Normal}, {11, QFont::Normal}, {16, QFont::Bold}, {22, QFont::Bold}};

bool installed(const QString& family) {
    return QFontDatabase::families().contains(family);
}

TEST(UrduShaping, ChosenFaceHasEveryLetterOfTheUrduTable) {
    const QString family = fontFamiliesForLanguage(QStringLiteral("ur")).first();
    const QRawFont face = QRawFont::fromFont(kaveloraFont(QStringLiteral("ur"), 16));
    ASSERT_EQ(face.familyName(), family) << "the Urdu face is not installed";
    for (const QString& text : urduTexts()) {
        for (const uint ucs : text.toUcs4()) {
            if (QChar::script(ucs) != QChar::Script_Arabic)
                continue;
            EXPECT_TRUE(face.supportsCharacter(ucs))
                << "U+" << std::hex << ucs << " of \"" << text.toStdString() << "\" missing from "
                << family.toStdString();
        }
    }
}

TEST(UrduShaping, QtPlacesTheUrduTextsWhereHarfBuzzDoes) {
    const QString family = fontFamiliesForLanguage(QStringLiteral("ur")).first();
    ASSERT_TRUE(installed(family)) << family.toStdString();
    for (const Size& size : kSizes) {
        SCOPED_TRACE(
            QStringLiteral("%1 px, weight %2").arg(size.pixels).arg(size.weight).toStdString());
        QFont font = kaveloraFont(QStringLiteral("ur"), size.pixels);
        font.setWeight(size.weight);
        const Comparison c = compareWithHarfBuzz(font, urduTexts());
        EXPECT_GT(c.segments, 0);
        EXPECT_TRUE(c.faults.isEmpty()) << c.faults.join(QLatin1Char('\n')).toStdString();
    }
}

// The comparison sees the fault it guards against: this Qt misplaces Noto Nastaliq Urdu (the
// face the app used to draw Urdu in). Should a later Qt place it right, this fails, and
// Nastaliq may come back as the Urdu face.
TEST(UrduShaping, ComparisonFindsNastaliqMisplaced) {
    const QString nastaliq = QStringLiteral("Noto Nastaliq Urdu");
    if (!installed(nastaliq))
        GTEST_SKIP() << "Noto Nastaliq Urdu is not installed";
    QFont font;
    font.setFamilies({nastaliq});
    font.setPixelSize(16);
    const Comparison c =
        compareWithHarfBuzz(font, {QStringLiteral("استعمال"), QStringLiteral("پالیسی")});
    EXPECT_EQ(c.faults.size(), 2) << c.faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(c.worstOffset, 5.0);
    RecordProperty("nastaliqWorstOffsetPx", QString::number(c.worstOffset, 'f', 1).toStdString());
}

} // namespace

#endif
