/*
 * Draws review sheets for a folder of SVG pictures, so they can be judged at several sizes on the
 * coloured and light backdrops. The list from collect, sorted and named by file, goes to render
 * for an overview sheet or to renderPixels for magnified small sizes, while renderDetail shows one
 * picture on each entry of backdrops. The three renderers share one pattern: work out the image
 * size from the row counts, paint the backdrop first, then lay pictures and labels over it. Files
 * are parsed again at each drawing, so the paths must stay readable until rendering ends. The
 * helpers keep no state of their own, but the text helpers leave their font and pen set on the
 * painter.
 */
#include "ContactSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <algorithm>

namespace ContactSheet {
namespace {

// Sheet measures in points. With both margins taken off, 1064 leaves 1000 for content, which the
// column counts in render divide; kLabel is the height of the strip kept for a name under a
// picture.
constexpr qreal kMargin = 32;
constexpr qreal kWidth = 1064;
constexpr qreal kLabel = 22;

// Decides which section of the overview sheet a picture lands in. groupOf tests the same prefix
// for sorting, so a renamed prefix has to change in both.
bool isIcon(const Artwork& art)
{
    return art.name.startsWith(QLatin1String("icon-"));
}

// Sort rank used by collect, lowest first. Names that match no known prefix get 3 and end up after
// the icons.
int groupOf(const QString& name)
{
    if (name == QLatin1String("hero-bubble"))
        return 0;
    if (name.startsWith(QLatin1String("object-")))
        return 1;
    if (name.startsWith(QLatin1String("icon-")))
        return 2;
    return 3;
}

// The deep base colour of a room: the start colour with 1.3 times its saturation and a
// brightness of 0.35.
QColor deepColor(const Backdrop& backdrop)
{
    float hue = 0;
    float saturation = 0;
    float value = 0;
    backdrop.start.getHsvF(&hue, &saturation, &value);
    // Qt reports hue -1 for a grey, hence the floor at 0; with no saturation the hue has no
    // effect. The cap matters for strong colours: the cleanup start colour has a saturation of
    // about 0.92, and 1.3 times that would leave the range fromHsvF accepts.
    return QColor::fromHsvF(std::max(hue, 0.0f), std::min(1.0f, saturation * 1.3f), 0.35f);
}

// Linear blend per channel: t = 0 gives a, t = 1 gives b. The alpha of the inputs is dropped and
// the result is opaque, so callers set the opacity afterwards.
QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A still of the room backdrop: deep colour, the bloom about (0.5, 0.45) fading out at the
// shorter side, and the darker veil over the top.
void paintBackdrop(QPainter& painter, const QRectF& rect, const Backdrop& backdrop)
{
    // A light backdrop is one flat opaque fill; its start and end colours are not read.
    if (backdrop.light) {
        painter.fillRect(rect, QColor(242, 242, 247));
        return;
    }
    const QColor deep = deepColor(backdrop);
    // This opaque base must come first and cover the whole rect: render and renderPixels do not
    // clear their images, so the translucent layers would otherwise blend with undefined pixels.
    painter.fillRect(rect, deep);

    const qreal radius = std::min(rect.width(), rect.height());
    const QPointF centre(rect.left() + rect.width() * 0.5, rect.top() + rect.height() * 0.45);
    QRadialGradient bloom(centre, radius);
    // (location, mix toward the start colour, opacity of the fading mask)
    const struct { qreal at, mixToStart, alpha; } stops[] = {
        {0.0, 0.0, 1.0}, {0.105, 0.15, 0.98}, {0.315, 0.5, 0.93}, {0.5, 0.79, 0.9},
        {0.7, 1.0, 0.6}, {0.75, 1.0, 0.5}, {1.0, 1.0, 0.0},
    };
    for (const auto& stop : stops) {
        // The centre shows the end colour and the outside the start colour. For smartCare the 0.5
        // mix of (227, 91, 216) and (123, 63, 228) is about (175, 77, 222).
        QColor color = mix(backdrop.end, backdrop.start, stop.mixToStart);
        color.setAlphaF(float(stop.alpha));
        bloom.setColorAt(stop.at, color);
    }
    // Beyond the radius a gradient continues its last stop, which is fully transparent here, so
    // filling the whole rect leaves the deep colour untouched outside the bloom.
    painter.fillRect(rect, bloom);

    // The veil belongs to a window-sized backdrop: a tall sheet keeps it over its first 700 points.
    const qreal veilHeight = std::min(rect.height(), 700.0);
    // The last stop at 0.55 is transparent, so a 700 point veil has faded out after 385 points and
    // the lower end of its fill shows no edge.
    QLinearGradient aurora(rect.topLeft(), QPointF(rect.left(), rect.top() + veilHeight));
    const struct { qreal at, alpha; } veil[] = {
        {0.0, 0.9}, {0.17, 0.82}, {0.30, 0.78}, {0.42, 0.39}, {0.55, 0.0},
    };
    for (const auto& stop : veil) {
        QColor color = deep;
        color.setAlphaF(float(stop.alpha));
        aurora.setColorAt(stop.at, color);
    }
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), veilHeight), aurora);
}

// A card of light glass: the backdrop darkened, a touch of white, tinted by the family.
void paintGlass(QPainter& painter, const QRectF& rect, const Backdrop& backdrop)
{
    QPainterPath path;
    path.addRoundedRect(rect, 20, 20);
    // Saved because the pen and the antialiasing hint change below, and callers go on drawing with
    // the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (backdrop.light) {
        painter.fillPath(path, QColor(255, 255, 255));
        painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    } else {
        // The layers are translucent and blend in turn, so their order is part of the look: black
        // first, then white, then the start colour as tint.
        painter.fillPath(path, QColor(0, 0, 0, int(0.44 * 255)));
        painter.fillPath(path, QColor(255, 255, 255, int(0.04 * 255)));
        QColor tint = backdrop.start;
        tint.setAlphaF(0.32f);
        painter.fillPath(path, tint);
        painter.setPen(QPen(QColor(255, 255, 255, 46), 1));
    }
    // Strokes the outline only, since no brush is set on the painters in these functions; a brush
    // left set by a caller would fill over the glass.
    painter.drawPath(path);
    painter.restore();
}

// Text colour that contrasts with the backdrop: near black on light, white on the others.
QColor inkOf(const Backdrop& backdrop, qreal opacity = 1)
{
    QColor color = backdrop.light ? QColor(11, 11, 18) : QColor(255, 255, 255);
    color.setAlphaF(float(opacity));
    return color;
}

void drawLabel(QPainter& painter, const QRectF& rect, const QString& text, const Backdrop& backdrop,
               int pixelSize = 11, qreal opacity = 0.8)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(inkOf(backdrop, opacity));
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

// y is the top of a 24 point band in which the text is centred vertically, not the text baseline.
void drawHeading(QPainter& painter, qreal y, const QString& text, const Backdrop& backdrop)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(inkOf(backdrop));
    painter.drawText(QRectF(kMargin, y, kWidth - 2 * kMargin, 24),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void drawArt(QPainter& painter, const Artwork& art, const QRectF& rect)
{
    QSvgRenderer renderer(art.path);
    // Keeps a picture that is not square in proportion within the rect; by default it would be
    // stretched to fill it.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, rect);
}

QRectF square(QPointF centre, qreal size)
{
    return {centre.x() - size / 2, centre.y() - size / 2, size, size};
}

} // namespace

QList<Backdrop> backdrops()
{
    // Fields are name, start colour, end colour and the light flag. The name is printed in the
    // sheet headings, and the flag switches the backdrop, glass and ink together.
    return {
        {QStringLiteral("smartCare"), QColor(123, 63, 228), QColor(227, 91, 216)},
        {QStringLiteral("cleanup"), QColor(11, 138, 109), QColor(72, 148, 117)},
        {QStringLiteral("protection"), QColor(62, 70, 184), QColor(123, 77, 255)},
        {QStringLiteral("speed"), QColor(201, 115, 31), QColor(157, 108, 59)},
        {QStringLiteral("apps"), QColor(21, 70, 199), QColor(46, 177, 214)},
        {QStringLiteral("status"), QColor(47, 74, 138), QColor(110, 143, 214)},
        {QStringLiteral("light"), QColor(123, 63, 228), QColor(227, 91, 216), true},
    };
}

QList<Artwork> collect(const QString& folder)
{
    QList<Artwork> result;
    const QDir dir(folder);
    // Looks at the folder itself, not its subfolders; a missing folder gives an empty list. Only
    // the last suffix is cut, so "a.b.svg" is named "a.b", and absolute paths keep working if the
    // current directory changes.
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.svg")}, QDir::Files))
        result.append({info.completeBaseName(), info.absoluteFilePath()});
    std::sort(result.begin(), result.end(), [](const Artwork& a, const Artwork& b) {
        const int ga = groupOf(a.name);
        const int gb = groupOf(b.name);
        // Names are compared only within a group, so "object-shield" comes before "icon-broom"
        // although the alphabet says otherwise.
        return ga != gb ? ga < gb : a.name < b.name;
    });
    return result;
}

QImage render(const QList<Artwork>& artwork, const Backdrop& backdrop, qreal scale)
{
    QList<Artwork> pieces;
    QList<Artwork> icons;
    // The split keeps the order of the input, so a list from collect stays sorted in both
    // sections.
    for (const Artwork& art : artwork)
        (isIcon(art) ? icons : pieces).append(art);

    constexpr int pieceColumns = 5;
    constexpr qreal pieceCell = (kWidth - 2 * kMargin) / pieceColumns;
    constexpr int smallColumns = 10;
    constexpr qreal smallCell = (kWidth - 2 * kMargin - 16) / smallColumns;
    constexpr int iconColumns = 6;
    constexpr qreal iconCell = (kWidth - 2 * kMargin - 16) / iconColumns;
    // Integer division rounded up: 11 pieces in 5 columns give (11 + 4) / 5 = 3 rows, and an empty
    // list gives 0.
    const qreal pieceRows = qreal((pieces.size() + pieceColumns - 1) / pieceColumns);
    const qreal smallRows = qreal((pieces.size() + smallColumns - 1) / smallColumns);
    const qreal iconRows = qreal((icons.size() + iconColumns - 1) / iconColumns);

    // These heights size the image and the glass cards, so they must match the cell steps in the
    // loops below. The extra 16 is 8 points of padding above and below the rows inside a card.
    const qreal pieceHeight = pieceRows * (184 + kLabel);
    const qreal smallHeight = 16 + smallRows * (56 + kLabel);
    const qreal iconHeight = 16 + iconRows * (56 + kLabel);
    // Rows as the history and the care cards show them: 40 point pictures beside text, pieces
    // and icons mixed.
    QList<Artwork> mixed;
    // The order of this list is the order of the rows. A name without a matching picture is
    // skipped, which shortens the section instead of leaving a gap.
    for (const char* name : {"icon-broom", "object-chip", "object-app-stack", "object-gauge",
                             "object-donut", "hero-bubble", "object-calendar", "object-power",
                             "object-documents", "object-shield", "icon-bulb", "icon-startup",
                             "icon-terminal", "icon-malware"}) {
        for (const Artwork& art : artwork) {
            if (art.name == QLatin1String(name))
                mixed.append(art);
        }
    }
    constexpr qreal rowHeight = 52;
    const qreal rowsHeight = 16 + qreal((mixed.size() + 1) / 2) * rowHeight;
    // Has to equal the sum of the steps y takes below. Each 40 after the first is the 8 point gap
    // behind a section plus the 32 of the next heading; a changed step without a changed sum cuts
    // off the sheet or leaves spare space.
    const qreal height = kMargin + 40 + (32 + pieceHeight) + (40 + smallHeight) + (40 + iconHeight)
        + (40 + rowsHeight) + kMargin;

    QImage image(QSize(int(kWidth * scale), int(height * scale)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so the drawing below stays in points: at scale 2 the image is
    // 2128 pixels wide while x still runs to 1064.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    paintBackdrop(painter, QRectF(0, 0, kWidth, height), backdrop);

    qreal y = kMargin;
    drawHeading(painter, y, QStringLiteral("%1 · %2×").arg(backdrop.name).arg(scale), backdrop);
    y += 40;

    drawHeading(painter, y, QStringLiteral("Pieces at 180 pt"), backdrop);
    y += 32;
    for (int i = 0; i < pieces.size(); ++i) {
        const qreal x = kMargin + (i % pieceColumns) * pieceCell;
        const qreal top = y + (i / pieceColumns) * (184 + kLabel);
        // The 180 point square is centred in a 184 point slot, which leaves 2 points above and
        // below it before the label begins.
        drawArt(painter, pieces[i], square({x + pieceCell / 2, top + 92}, 180));
        drawLabel(painter, QRectF(x, top + 184, pieceCell, kLabel), pieces[i].name, backdrop);
    }
    y += pieceHeight + 8;

    drawHeading(painter, y, QStringLiteral("Pieces at 48 and 32 pt, on light glass"), backdrop);
    y += 32;
    paintGlass(painter, QRectF(kMargin, y, kWidth - 2 * kMargin, smallHeight), backdrop);
    for (int i = 0; i < pieces.size(); ++i) {
        const qreal x = kMargin + 8 + (i % smallColumns) * smallCell;
        const qreal top = y + 8 + (i / smallColumns) * (56 + kLabel);
        drawArt(painter, pieces[i], QRectF(x + 6, top + 4, 48, 48));
        drawArt(painter, pieces[i], QRectF(x + 60, top + 20, 32, 32));
        // Drops the prefix to fit the narrow cell: "object-app-stack" becomes "app-stack". Without
        // a hyphen indexOf returns -1, so mid starts at 0 and keeps the whole name.
        drawLabel(painter, QRectF(x, top + 56, smallCell, kLabel),
                  pieces[i].name.mid(pieces[i].name.indexOf(u'-') + 1), backdrop, 10);
    }
    y += smallHeight + 8;

    drawHeading(painter, y, QStringLiteral("Icons at 48, 32, 24 and 16 pt, on light glass"), backdrop);
    y += 32;
    paintGlass(painter, QRectF(kMargin, y, kWidth - 2 * kMargin, iconHeight), backdrop);
    for (int i = 0; i < icons.size(); ++i) {
        const qreal x = kMargin + 8 + (i % iconColumns) * iconCell;
        const qreal top = y + 8 + (i / iconColumns) * (56 + kLabel);
        qreal left = x + 12;
        for (const qreal size : {48.0, 32.0, 24.0, 16.0}) {
            // Aligns the bottoms of the four sizes at top + 52. With the gaps they take up 12 + 48
            // + 8 + 32 + 8 + 24 + 8 + 16 = 156 of the 164 point cell, so a further size needs
            // fewer columns.
            drawArt(painter, icons[i], QRectF(left, top + 52 - size, size, size));
            left += size + 8;
        }
        drawLabel(painter, QRectF(x, top + 56, iconCell, kLabel), icons[i].name, backdrop);
    }
    y += iconHeight + 8;

    drawHeading(painter, y, QStringLiteral("Rows at 40 pt, pieces and icons together"), backdrop);
    y += 32;
    paintGlass(painter, QRectF(kMargin, y, kWidth - 2 * kMargin, rowsHeight), backdrop);
    const qreal columnWidth = (kWidth - 2 * kMargin) / 2;
    for (int i = 0; i < mixed.size(); ++i) {
        const qreal x = kMargin + 20 + (i % 2) * columnWidth;
        // Rows fill from left to right, two to a line: entry 5 is in the right column of the third
        // line.
        const qreal top = y + 8 + (i / 2) * rowHeight;
        drawArt(painter, mixed[i], QRectF(x, top + 6, 40, 40));
        QFont title(QStringLiteral("Inter"));
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(inkOf(backdrop));
        painter.drawText(QRectF(x + 54, top + 8, columnWidth - 80, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         mixed[i].name);
        QFont detail(QStringLiteral("Inter"));
        detail.setPixelSize(13);
        painter.setFont(detail);
        painter.setPen(inkOf(backdrop, 0.75));
        painter.drawText(QRectF(x + 54, top + 28, columnWidth - 80, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Freed 1.2 GB · 3 tasks done"));
    }
    // Ends painting while the image is still in place, so the painter no longer holds it when it
    // is returned.
    painter.end();
    return image;
}

QImage renderPixels(const QList<Artwork>& artwork, const Backdrop& backdrop)
{
    constexpr int magnify = 4;
    constexpr int columns = 4;
    // Room for the three renderings of 16, 24 and 32 pixels, magnified, each followed by a gap of
    // 16: 72 * 4 + 48 = 336. The loop over renderings has to agree with this sum.
    constexpr qreal cellWidth = (16 + 24 + 32) * magnify + 3 * 16;
    constexpr qreal cellHeight = 32 * magnify + kLabel + 16;
    const int rows = int((artwork.size() + columns - 1) / columns);
    const qreal width = 2 * kMargin + columns * cellWidth;
    const qreal height = 2 * kMargin + 40 + rows * cellHeight;

    // No device pixel ratio is set, so one unit is one pixel and the magnified blocks land on
    // whole pixels.
    QImage image(QSize(int(width), int(height)), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintBackdrop(painter, QRectF(0, 0, width, height), backdrop);
    drawHeading(painter, kMargin, QStringLiteral("%1 · 16 pt 1×, 24 pt 1×, 16 pt 2×, magnified %2×")
                    .arg(backdrop.name).arg(magnify), backdrop);

    // Each small rendering is made over a patch of the backdrop, as the screen would show it.
    const QColor patch = backdrop.light ? QColor(242, 242, 247) : deepColor(backdrop).lighter(125);
    for (int i = 0; i < artwork.size(); ++i) {
        const qreal x = kMargin + (i % columns) * cellWidth;
        const qreal top = kMargin + 40 + (i / columns) * cellHeight;
        qreal left = x;
        const struct { int points; qreal ratio; } renderings[] = {{16, 1}, {24, 1}, {16, 2}};
        for (const auto& rendering : renderings) {
            // 16 points at ratio 2 become 32 real pixels, so that rendering has twice the detail
            // of the first and appears twice as large.
            const int pixels = int(rendering.points * rendering.ratio);
            QImage small(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            small.fill(patch);
            {
                // The inner scope closes this painter before the finished pixels are read for
                // scaling.
                QPainter smallPainter(&small);
                smallPainter.setRenderHint(QPainter::Antialiasing);
                drawArt(smallPainter, artwork[i], QRectF(0, 0, pixels, pixels));
            }
            // Fast transformation repeats pixels, turning each one into a sharp 4 by 4 block;
            // smooth scaling would blur the very edges the sheet is meant to show.
            const QImage big = small.scaled(pixels * magnify, pixels * magnify, Qt::IgnoreAspectRatio,
                                            Qt::FastTransformation);
            // Aligns the bottoms at the height of the largest rendering, 128 pixels: the 64 pixel
            // one starts 64 below top.
            painter.drawImage(QPointF(left, top + 32 * magnify - big.height()), big);
            left += big.width() + 16;
        }
        drawLabel(painter, QRectF(x, top + 32 * magnify + 4, cellWidth - 16, kLabel), artwork[i].name,
                  backdrop);
    }
    painter.end();
    return image;
}

QImage renderDetail(const Artwork& art, qreal points)
{
    const QList<Backdrop> all = backdrops();
    constexpr qreal scale = 2;
    constexpr int columns = 4;
    const int rows = int((all.size() + columns - 1) / columns);
    // The picture gets 16 points of space on each side. For 180 points the cell is 212 wide and
    // 234 high with its label, giving an image of 1696 by 936 pixels.
    const qreal cell = points + 2 * 16;
    const qreal cellHeight = cell + kLabel;
    QImage image(QSize(int(cell * columns * scale), int(cellHeight * rows * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Seven backdrops in four columns leave the eighth cell without a backdrop; the fill gives it
    // a defined colour.
    image.fill(Qt::black);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (int i = 0; i < all.size(); ++i) {
        const QRectF rect(qreal(i % columns) * cell, qreal(i / columns) * cellHeight, cell, cellHeight);
        painter.save();
        painter.setClipRect(rect);
        // The cell is passed as the rect, so bloom and veil are scaled to it and each cell shows a
        // complete small backdrop. The clip is dropped again before the picture and label are
        // drawn.
        paintBackdrop(painter, rect, all[i]);
        painter.restore();
        drawArt(painter, art, QRectF(rect.left() + 16, rect.top() + 16, points, points));
        drawLabel(painter, QRectF(rect.left(), rect.top() + cell, cell, kLabel),
                  QStringLiteral("%1 on %2").arg(art.name, all[i].name), all[i]);
    }
    painter.end();
    return image;
}

} // namespace ContactSheet
