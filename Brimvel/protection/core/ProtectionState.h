#pragma once

#include "protection/scan/ProtectionReport.h"
#include "shared/ProtectionFinding.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What came of the last attempt to turn on instant history from the Protection room.
struct InstantHistoryNotice {
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct TurnedOn {
        bool operator==(const TurnedOn&) const = default;
    };

    std::variant<Failed, TurnedOn> value;

    static InstantHistoryNotice failed(const QString& message) { return {Failed{message}}; }
    static InstantHistoryNotice turnedOn() { return {TurnedOn{}}; }

    bool isTurnedOn() const { return std::holds_alternative<TurnedOn>(value); }
    // The message of a failure; absent for turnedOn.
    std::optional<QString> failureMessage() const
    {
        if (const auto* failed = std::get_if<Failed>(&value))
            return failed->message;
        return std::nullopt;
    }

    bool operator==(const InstantHistoryNotice&) const = default;
};

// A disk image that a removal ejected, waiting for the user's answer: whether to move
// the image file to the Trash as well.
struct EjectedDiskImage {
    std::optional<QString> diskImage;  // the image file the user may trash; absent: not offered
    std::optional<QString> failure;    // the sentence of a failed move of that image to the Trash

    bool operator==(const EjectedDiskImage&) const = default;
};

// The snapshot of the Protection room's core. Lists that join the report with the live
// findings of the background watch are computed by the core on demand, never kept here.
struct ProtectionState {
    // The last completed full scan, without the findings trusted by its end.
    std::optional<ProtectionReport> report;
    bool isScanning = false;
    std::optional<QDateTime> lastChecked;  // when the last scan pass ended
    QSet<QString> busyIDs;                 // findings whose removal runs
    QHash<QString, QString> errors;        // finding id -> why its last removal failed
    QHash<QString, QString> stopError;     // finding id -> why its last stop failed
    QSet<QString> stoppingIDs;             // process findings whose stop runs
    int trustRevision = 0;                 // raised at every change of the trust lists from the room
    std::optional<ProtectionFinding> confirming;  // the finding whose removal waits for confirmation
    std::optional<QString> focusedFindingID;      // the finding the room scrolls to
    std::optional<InstantHistoryNotice> instantHistoryNotice;
    bool instantHistoryIsOn = false;
    bool instantHistoryDismissedHere = false;  // "Not Now" during this run
    std::optional<EjectedDiskImage> ejected;
    // The trust files the scan waits to read (what the user trusted is not known yet).
    QStringList unreadTrust;

    bool operator==(const ProtectionState&) const = default;
};
