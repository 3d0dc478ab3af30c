// brimvel-artsheet --in <folder of SVG files> --out <folder>
// Writes one contact sheet per room backdrop at 1× and 2× ("<backdrop>@1x.png",
// "<backdrop>@2x.png"), a magnified pixel sheet ("pixels-<backdrop>.png") and, with
// --detail, a close look at single images over every backdrop ("detail-<name>.png").

#include "ContactSheet.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

// Renders a folder of SVG files onto PNG contact sheets and reports through its exit status
// whether that worked. The artwork is collected once, and the same list then feeds the backdrop
// sheets, the pixel sheets and the optional close looks. Each path goes to standard output after
// its save is attempted, while problems go to standard error. Status 2 means a missing folder
// option; status 1 means no artwork, an invalid SVG or a failed write.
int main(int argc, char** argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so this has to come
    // first. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("brimvel-artsheet"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the artwork onto contact sheets over the room backdrops."));
    parser.addHelpOption();
    const QCommandLineOption input(QStringLiteral("in"), QStringLiteral("Folder of SVG files."),
                                   QStringLiteral("folder"));
    const QCommandLineOption output(QStringLiteral("out"), QStringLiteral("Folder for the PNG sheets."),
                                    QStringLiteral("folder"));
    const QCommandLineOption detail(QStringLiteral("detail"),
                                    QStringLiteral("Also a close look at these images (comma separated)."),
                                    QStringLiteral("names"));
    const QCommandLineOption points(QStringLiteral("points"),
                                    QStringLiteral("Size of the close look in points (default 200)."),
                                    QStringLiteral("points"), QStringLiteral("200"));
    parser.addOption(input);
    parser.addOption(output);
    parser.addOption(detail);
    parser.addOption(points);
    parser.process(application);

    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.isSet(input) || !parser.isSet(output)) {
        err << "usage: brimvel-artsheet --in <folder> --out <folder>\n";
        return 2;
    }

    const QList<ContactSheet::Artwork> artwork = ContactSheet::collect(parser.value(input));
    if (artwork.isEmpty()) {
        err << "no SVG files in " << parser.value(input) << "\n";
        return 1;
    }
    // An invalid file is reported and counted but stays in the list, so the sheets are still drawn
    // and only the final status shows the problem.
    int invalid = 0;
    for (const ContactSheet::Artwork& art : artwork) {
        if (!QSvgRenderer(art.path).isValid()) {
            err << "not a valid SVG: " << art.path << "\n";
            ++invalid;
        }
    }

    const QDir folder(parser.value(output));
    // The path "." creates the output folder itself with any missing parents, and succeeds when it
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    bool written = true;
    for (const ContactSheet::Backdrop& backdrop : ContactSheet::backdrops()) {
        for (const qreal scale : {1.0, 2.0}) {
            const QString path = folder.filePath(QStringLiteral("%1@%2x.png").arg(backdrop.name).arg(scale));
            // The save stands left of && so that it runs even after an earlier failure; the other
            // order would skip the remaining sheets.
            written = ContactSheet::render(artwork, backdrop, scale).save(path) && written;
            out << path << "\n";
        }
        const QString path = folder.filePath(QStringLiteral("pixels-%1.png").arg(backdrop.name));
        written = ContactSheet::renderPixels(artwork, backdrop).save(path) && written;
        out << path << "\n";
    }
    // Names must match exactly, blanks included. Without the option the list is empty and the loop
    // below writes nothing.
    const QStringList details = parser.value(detail).split(u',', Qt::SkipEmptyParts);
    for (const ContactSheet::Artwork& art : artwork) {
        if (!details.contains(art.name))
            continue;
        const QString path = folder.filePath(QStringLiteral("detail-%1.png").arg(art.name));
        written = ContactSheet::renderDetail(art, parser.value(points).toDouble()).save(path) && written;
        out << path << "\n";
    }
    if (!written) {
        err << "could not write every sheet to " << folder.path() << "\n";
        return 1;
    }
    return invalid == 0 ? 0 : 1;
}
