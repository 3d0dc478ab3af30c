#pragma once

#include "platform/Fallible.h"
#include "platform/PathRoots.h"
#include "platform/SafeRemoval.h"
#include "shared/AppRemnant.h"
#include "shared/InstalledApp.h"
#include "shared/RemovedItems.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ToolRunning;

// The Uninstaller's service: lists the application bundles of the two Applications
// folders, measures them, finds an application's leftovers in the Library folders and
// moves an application with its leftovers to the Trash. It keeps no state: every call
// reads the file system afresh. Every folder comes from PathRoots.
//
// Everything it reads for a later removal is read without following links, and each
// item is recorded with the folder it was found in and its identity, so that the
// removal takes exactly the scanned item from exactly that folder (SafeRemoval).
//
// collectAppPaths, findRemnants, directorySize and moveToTrash block and may run on any
// thread; spotlightSize and appSize are coroutines for the main thread.
class AppUninstaller {
public:
    struct Deps {
        // Absent: PathRoots::current() at each call.
        std::optional<PathRoots> roots;
        // Runs mdls; null: real child processes.
        std::shared_ptr<ToolRunning> runner;
        // Whether a program can be run; empty: an executable file at that path.
        std::function<bool(const QString& program)> toolExists;
        // Moves scanned items to the Trash; null: SystemSafeRemover::shared(). Called from
        // a worker thread, one item at a time.
        SafeRemoving* remover = nullptr;
    };

    // One application bundle of the inventory.
    struct InventoryEntry {
        QString path;                         // folder + "/" + entry name
        QString name;                         // the name shown
        QString bundleId;                     // empty when the bundle declares none
        std::optional<QDateTime> lastOpened;  // read before anything lists the bundle
        RemovalTarget target;                 // the bundle in its Applications folder

        bool operator==(const InventoryEntry&) const = default;
    };

    // One leftover with the place it was found in.
    struct FoundRemnant {
        AppRemnant remnant;
        RemovalTarget target;  // the scanned folder and the entry's own name

        bool operator==(const FoundRemnant&) const = default;
    };

    // What a move of an application and its leftovers to the Trash did.
    struct Outcome {
        qsizetype moved = 0;       // items now in the Trash
        quint64 movedBytes = 0;    // their sizes as measured when they were found
        qsizetype skipped = 0;     // items gone since they were found
        // The first failure; nothing after it was tried. Absent when every item was moved
        // or skipped.
        std::optional<Failure> failure;
        qsizetype failedIndex = -1;  // 0 is the bundle, 1… the leftovers in order
        QString failedName;          // the name of the item that failed, for messages
        // What left its place (the skipped items with 0 bytes), for the other rooms.
        QList<RemovedItems::Item> left;

        bool bundleMoved() const { return failedIndex != 0; }
    };

    // The program that reports a bundle's size from the search index.
    static inline const QString mdlsPath = QStringLiteral("/usr/bin/mdls");
    // How long one mdls run may take, in seconds.
    static constexpr double mdlsTimeLimit = 10.0;
    // Info.plist files larger than this are not read.
    static constexpr qint64 maxInfoPlistBytes = 1 << 20;

    AppUninstaller();
    explicit AppUninstaller(Deps deps);

    PathRoots roots() const;

    // The ".app" bundles directly inside "/Applications" and "~/Applications", sorted by
    // name (localized, case-insensitive, stable: equal names keep "/Applications" first,
    // then listing order). Never fails: an unreadable folder gives nothing.
    QList<InventoryEntry> collectAppPaths() const;

    // The bundle's logical size as mdls reports it (kMDItemLogicalSize); 0 when mdls
    // cannot run, runs out of time or prints anything but a number.
    QCoro::Task<quint64> spotlightSize(QString path) const;
    // The size the inventory shows: spotlightSize where mdls exists, else the bundle's
    // allocated size (measured off the main thread).
    QCoro::Task<quint64> appSize(QString path) const;

    // The allocated bytes of the regular files at or below the path, hidden items neither
    // counted nor entered, every hard link counted. Links are not followed: a link gives
    // 0. A missing path gives 0.
    static quint64 directorySize(const QString& path);
    // directorySize of a bundle, whose access date (its last use) is put back after the
    // walk has listed it.
    static quint64 bundleSize(const QString& path);

    // The application's leftovers: nine fixed places, then the matching entries of
    // "~/Library/Group Containers", "~/Library/LaunchAgents" and "/Library/LaunchDaemons".
    // Nothing for an identifier that is not a reverse-DNS name. Paths that begin with an
    // entry of `whitelist` (plain text prefix), links, missing and empty items are left
    // out.
    QList<FoundRemnant> findRemnants(const QString& bundleId, const QStringList& whitelist) const;

    // Moves the bundle, then each leftover, one at a time, to the Trash, each through
    // the removal target recorded for its id in `targets`. An item gone since it was
    // found is skipped; the first failure ends the run.
    Outcome moveToTrash(const InstalledApp& app, const QHash<QUuid, RemovalTarget>& targets) const;

    // What mdls printed, read as a byte count (0 for anything but an unsigned number).
    static quint64 sizeFromMdlsOutput(const QByteArray& output);

private:
    Deps m_deps;
};
