// The application's artwork: every image the rooms name is there, loads cleanly in Qt's SVG
// renderer, uses only what that renderer draws, and paints something on a clear background.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The 34 images the rooms name, then the state forms an object has (its attention and
// danger pictures).
constexpr std::array<const char*, 36> kNames = {
    "hero-bubble",
    "object-disk-drive", "object-documents", "object-donut", "object-app-stack", "object-power",
    "object-gauge", "object-shield", "object-chip", "object-calendar",
    "object-shield-attention", "object-shield-danger",
    "icon-disk", "icon-memory", "icon-battery-full", "icon-battery-mid", "icon-battery-low",
    "icon-cpu", "icon-network", "icon-shield", "icon-shield-alert", "icon-broom", "icon-bulb",
    "icon-cache", "icon-log", "icon-hammer", "icon-archive", "icon-trash", "icon-mail",
    "icon-globe", "icon-phone", "icon-media", "icon-terminal", "icon-startup", "icon-malware",
    "icon-magnifier",
};

QString pathOf(const std::string& name)
{
    return QDir(QStringLiteral(BRIMVEL_ARTWORK_DIR)).filePath(QString::fromStdString(name) + QStringLiteral(".svg"));
}

// Collects what Qt reports while a renderer parses a file.
QStringList* gMessages = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (gMessages && type != QtDebugMsg && type != QtInfoMsg)
        gMessages->append(message);
}

QImage render(QSvgRenderer& renderer, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    return image;
}

class Artwork : public testing::TestWithParam<std::string> {};

TEST_P(Artwork, LoadsWithoutComplaint)
{
    const QString path = pathOf(GetParam());
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();

    QStringList messages;
    gMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    QSvgRenderer renderer(path);
    const bool valid = renderer.isValid();
    render(renderer, 64);
    qInstallMessageHandler(previous);
    gMessages = nullptr;

    EXPECT_TRUE(valid);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_P(Artwork, IsSquareSoItFillsASquareFrame)
{
    QSvgRenderer renderer(pathOf(GetParam()));
    ASSERT_TRUE(renderer.isValid());
    const QRectF box = renderer.viewBoxF();
    EXPECT_GT(box.width(), 0);
    EXPECT_EQ(box.width(), box.height());
    EXPECT_EQ(renderer.defaultSize().width(), renderer.defaultSize().height());
}

TEST_P(Artwork, PaintsOnAClearBackground)
{
    QSvgRenderer renderer(pathOf(GetParam()));
    ASSERT_TRUE(renderer.isValid());
    constexpr int pixels = 96;
    const QImage image = render(renderer, pixels);

    int painted = 0;
    int solid = 0;
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            painted += alpha > 0 ? 1 : 0;
            solid += alpha > 200 ? 1 : 0;
        }
    }
    // A real drawing covers a fair part of its canvas and has a firm body, not only haze.
    EXPECT_GT(painted, pixels * pixels / 10);
    EXPECT_GT(solid, pixels * pixels / 50);
    // The corners stay clear: no backdrop is baked into the image.
    for (const QPoint corner : {QPoint(0, 0), QPoint(pixels - 1, 0), QPoint(0, pixels - 1),
                                QPoint(pixels - 1, pixels - 1)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

TEST_P(Artwork, UsesOnlyWhatQtsRendererDraws)
{
    QFile file(pathOf(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // SVG Tiny 1.2 as Qt draws it: no filters, masks, clipping, patterns, style sheets,
    // text (fonts differ between machines) or files from elsewhere.
    for (const char* feature : {"<filter", "<mask", "clip-path", "<clipPath", "<pattern", "<style",
                                "style=", "<text", "<image", "href=", "mix-blend-mode", "<foreignObject"})
        EXPECT_FALSE(text.contains(QLatin1String(feature))) << feature;
}

INSTANTIATE_TEST_SUITE_P(Images, Artwork,
                         testing::ValuesIn(std::vector<std::string>(kNames.begin(), kNames.end())),
                         [](const testing::TestParamInfo<std::string>& image) {
                             std::string name = image.param;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(ArtworkFolder, HoldsExactlyTheNamedImages)
{
    const QDir dir(QStringLiteral(BRIMVEL_ARTWORK_DIR));
    QStringList expected;
    for (const char* name : kNames)
        expected.append(QString::fromLatin1(name) + QStringLiteral(".svg"));
    expected.sort();
    QStringList found = dir.entryList({QStringLiteral("*")}, QDir::Files);
    found.sort();
    EXPECT_EQ(found, expected);
}

} // namespace
