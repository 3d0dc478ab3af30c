// brimvel-gallery: renders every page of the design system's gallery to PNG files.
//
//   brimvel-gallery --out <folder> [--scale 2] [--only <page>] [--list]
//
// It renders with whatever the platform gives: under a virtual X server the scene graph
// runs on OpenGL (the GPU path), with QT_QPA_PLATFORM=offscreen on the software renderer.
#include "GalleryRenderer.h"

#include "design/LuminousClock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(BrimvelPlugin)

namespace {

// The scale must be known before the application object exists.
double scaleFromArguments(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--scale") == 0)
            return QByteArray(argv[i + 1]).toDouble();
    }
    return 1.0;
}

// The pages build real view models over fixtures; the whole process runs with a home,
// settings file and data folders of its own, so nothing a page does can reach the
// developer's home folder, Trash or settings.
bool sandboxHome(const QTemporaryDir& sandbox)
{
    if (!sandbox.isValid())
        return false;
    const QString home = sandbox.filePath(QStringLiteral("home"));
    if (!QDir().mkpath(home))
        return false;
    const auto set = [](const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    set("BRIMVEL_DEFAULTS_FILE", home + QStringLiteral("/.config/brimvel/defaults.json"));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir sandbox;
    if (!sandboxHome(sandbox)) {
        QTextStream(stderr) << "brimvel-gallery: cannot make a temporary home folder\n";
        return 1;
    }
    const double scale = scaleFromArguments(argc, argv);
    if (scale > 0 && scale != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("brimvel-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the Brimvel design gallery to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                                       QStringLiteral("folder"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Device pixel ratio (default 1)."),
                                         QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("Render only this page."),
                                        QStringLiteral("page"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the pages and exit."));
    parser.addOptions({outOption, scaleOption, onlyOption, listOption});
    parser.process(application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList pages = GalleryRenderer::pages();
    if (parser.isSet(listOption)) {
        for (const QString& page : pages)
            out << page << '\n';
        return EXIT_SUCCESS;
    }
    if (!parser.isSet(outOption)) {
        err << "brimvel-gallery: --out <folder> is required\n";
        return 2;
    }
    const QString folder = parser.value(outOption);
    if (!QDir().mkpath(folder)) {
        err << "brimvel-gallery: cannot create " << folder << '\n';
        return 1;
    }
    QStringList chosen = pages;
    if (parser.isSet(onlyOption)) {
        const QString only = parser.value(onlyOption);
        if (!pages.contains(only)) {
            err << "brimvel-gallery: no page named " << only << " (see --list)\n";
            return 2;
        }
        chosen = {only};
    }

    // Every animated piece draws the same frame on every run.
    LuminousClock::shared().freezeAt(GalleryRenderer::frozenTime);

    GalleryRenderer renderer;
    int failures = 0;
    for (const QString& page : chosen) {
        const QString file = QDir(folder).filePath(page + QStringLiteral(".png"));
        const QString error = renderer.render(page, file);
        if (error.isEmpty()) {
            out << file << '\n';
        } else {
            err << "brimvel-gallery: " << page << ": " << error << '\n';
            ++failures;
        }
        out.flush();
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
