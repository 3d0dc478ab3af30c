#pragma once

#include "protection/core/SignatureStatus.h"
#include "protection/signatures/HotFolders.h"
#include "protection/signatures/SignatureRules.h"
#include "protection/signatures/SignatureScanner.h"
#include "shared/ProtectionFinding.h"
#include "shared/RemovedItems.h"
#include "shared/TrustedItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class KnownFindingsStore;
class UserDefaults;

// The background signature watcher. While the watch for threats runs, it follows
// file-system events in the hot folders, checks each removable volume once when it is
// mounted (or, mounted already, when the watcher starts), takes
// program paths from the rest of the watch, and has every new or changed file there
// examined with the signature rules. It keeps the file findings with the date each was
// first found and a status line, and hands each new dangerous file finding once to
// `notify`. What is new and untrusted is known only from the findings already announced
// and the trusted items: until both files were read, what is due waits, unexamined, as it
// waits for the rules. Lives on the main thread; scans run on the thread pool.
class SignatureWatch : public QObject {
public:
    static inline const QString lastEventIDKey = QStringLiteral("protection.signatures.lastEventID");
    static inline const QString rulesKeyKey = QStringLiteral("protection.signatures.rulesKey");
    static inline const QString watchOffReason =
        QStringLiteral("Signature check runs while Watch for threats in the background is on");
    static inline const QString unavailableReason = QStringLiteral("Signature check unavailable");
    static constexpr int maxHeld = 10000;
    static constexpr int maxEventIDs = 10000;

    struct VolumeTraits {
        std::optional<bool> isLocal;
        std::optional<bool> isInternal;
        std::optional<bool> isEjectable;
        bool operator==(const VolumeTraits&) const = default;
    };

    // An open file-system event stream.
    struct Stream {
        std::function<void()> stop;
        // Whether some folders are not watched because of the system's watch limit.
        std::function<bool()> limitReached;
    };
    using EventHandler = std::function<void(const QStringList& paths, quint64 lastID, bool historyLost)>;

    struct Deps {
        bool toolAvailable = false;
        std::function<QCoro::Task<std::optional<CompiledRules>>(std::optional<CompiledRules>)> prepare;
        QString xprotectFolder;
        std::shared_ptr<SignatureScanner> scanner;
        QList<WatchRoot> roots;
        std::optional<QString> ownFolder;
        QString volumesFolder;
        std::function<std::optional<VolumeTraits>(const QString&)> volumeTraits;
        // Opens an event stream over the folders, after the event id when one is given.
        // The handler may be called on any thread.
        std::function<Stream(const QStringList&, std::optional<quint64>, EventHandler)> makeStream;
        std::function<quint64()> currentEventID;
        // Starts reporting mounts and unmounts (by mount point) on the main thread, the
        // mount points present at the start first, as mounts; returns the function that
        // stops it.
        std::function<std::function<void()>(std::function<void(const QString&)> mounted,
                                             std::function<void(const QString&)> unmounted)>
            watchVolumes;
        std::function<QDateTime()> now;
        std::function<QCoro::Task<>(double)> sleep;
        std::function<bool()> isLowPower;
        UserDefaults* defaults = nullptr;
        KnownFindingsStore* store = nullptr;
        // The trusted findings of the trust store, read when findings are reported; nothing
        // while its file could not be read yet.
        std::function<std::optional<QList<TrustedItem>>()> trustedItems;
        std::function<void(const QList<ProtectionFinding>&)> notify;
        // false: start() does not run the tick loop (tests call tick() themselves).
        bool runLoop = true;
    };

    // The production watcher over the home folder, stopped.
    static std::unique_ptr<SignatureWatch> live(const QString& home, KnownFindingsStore& store,
                                                std::function<std::optional<QList<TrustedItem>>()> trustedItems,
                                                const QStringList& whitelist,
                                                std::function<void(const QList<ProtectionFinding>&)> notify);

    explicit SignatureWatch(Deps deps);
    ~SignatureWatch() override;

    void start();
    void stop();
    void check(const QStringList& programs);
    void forget(const ProtectionFinding& finding);
    // The files at these paths (or inside them) left: their findings go.
    void dropRemoved(const RemovedItems& removed);

    const QList<ProtectionFinding>& fileFindings() const { return m_fileFindings; }
    const QHash<QString, QDateTime>& foundAt() const { return m_foundAt; }
    const SignatureStatus& status() const { return m_status; }
    bool isRunning() const { return m_running; }
    std::function<void()> onChange;

    static std::optional<WatchRoot> volumeRoot(const QString& path, const QString& volumesFolder);

    // One round of work: the loop runs it every second while the watcher runs.
    QCoro::Task<> tick();

    // Inspection for tests.
    const QStringList& passes() const { return m_passes; }
    bool fullPassPending() const { return m_fullPassPending; }
    const QStringList& programs() const { return m_programs; }
    const QList<WatchRoot>& volumes() const { return m_volumes; }
    qsizetype eventIDCount() const { return m_eventIDs.size(); }
    quint64 newestUnsavedEventID() const;
    const PathDebouncer& debouncer() const { return m_debouncer; }
    const QSet<QString>& held() const { return m_held; }
    const QSet<QString>& retry() const { return m_retry; }
    const std::optional<CompiledRules>& compiled() const { return m_compiled; }

    // The intake, as the stream and the volume watch call it.
    void receive(const QStringList& paths, quint64 lastID, bool historyLost);
    void mounted(const QString& path);
    void unmounted(const QString& path);

private:
    struct Batch {
        FileCheck check;
        QStringList vanished;
        QStringList roots;
        QStringList unreadable;
        int checked = 0;
    };
    struct EventMark {
        QDateTime at;
        quint64 id = 0;
    };

    static QCoro::Task<> runLoop(QPointer<SignatureWatch> watch, std::shared_ptr<bool> cancelled,
                                 std::shared_ptr<bool> finished, std::shared_ptr<bool> previousFinished);
    static QCoro::Task<Batch> scan(QStringList due, QStringList programs, QStringList roots, CompiledRules rules,
                                   std::shared_ptr<SignatureScanner> scanner, QList<WatchRoot> origins,
                                   std::optional<QString> ownFolder);
    QCoro::Task<> prepare(QDateTime now);
    void apply(const Batch& batch, const CompiledRules& rules, const QDateTime& now);
    void saveEventID(const QDateTime& now);
    void refreshStatus();
    void queueFullPass();
    void setFindings(const QList<ProtectionFinding>& findings, const QDateTime& at);
    void setStatus(const SignatureStatus& status);
    void changed();
    bool isInside(const QString& path, const QString& folder) const;
    void holdPaths(const QStringList& paths);
    // The findings already announced and the trusted items, once both were read.
    struct Judged {
        QSet<QString> announced;
        QList<TrustedItem> trusted;
    };
    std::optional<Judged> judgement() const;
    bool mayJudge() const;

    Deps m_deps;
    QList<ProtectionFinding> m_fileFindings;
    QHash<QString, QDateTime> m_foundAt;
    SignatureStatus m_status = SignatureStatus::off(watchOffReason);

    bool m_running = false;
    std::shared_ptr<bool> m_loopCancelled;
    std::shared_ptr<bool> m_loopFinished;
    std::optional<Stream> m_stream;
    std::function<void()> m_stopVolumes;
    std::optional<CompiledRules> m_compiled;
    bool m_needsPrepare = true;
    std::optional<QDateTime> m_prepareAfter;
    std::optional<QDateTime> m_lastPrepare;
    bool m_forceCompile = false;
    PathDebouncer m_debouncer;
    QList<WatchRoot> m_volumes;
    QStringList m_passes;
    bool m_fullPassPending = false;
    QStringList m_programs;
    QList<EventMark> m_eventIDs;
    QSet<QString> m_unreadableRoots;
    QSet<QString> m_held;
    QSet<QString> m_retry;
    std::optional<QDateTime> m_retryAt;
    int m_checked = 0;
};
