#pragma once

#include "shared/InstallerFile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds installer and archive files the user downloaded: disk images, packages,
// archives, applications left in Downloads, and Homebrew's downloaded bottles. It looks
// one level deep into five folders of the home and into Homebrew's downloads folder,
// and returns one record per file, largest first. It keeps no state and changes nothing.
//
// Protected paths are honoured: a file that is protected (or lies under a protected
// folder), and an application bundle holding a protected path, are not returned.
// Entries are looked up without following links; a link is never returned.
class InstallerFinder {
public:
    struct ScanLocation {
        QString path;
        QString label;            // the record's sourceFolder; what skipLabels names
        QSet<QString> extensions; // lower case, without the dot

        bool operator==(const ScanLocation&) const = default;
    };

    // The five places, in search order, under PathRoots::current().home.
    static QList<ScanLocation> scanLocations();
    // Homebrew's downloads folder, searched last, every file of it an installer.
    static QString homebrewDownloads();

    // Every installer found outside the places named by `skipLabels`, largest first (equal
    // sizes keep the order found: places in table order, entries in listing order,
    // Homebrew's downloads last). Never fails: a place that cannot be read adds nothing.
    QList<InstallerFile> scan(const QSet<QString>& skipLabels, const QStringList& whitelist = {}) const;
};
