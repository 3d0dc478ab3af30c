#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// Where a scanned file was found: one of the watched folders, a mounted volume (with
// its name), or none of them (`program`). Default: program.
class FileOrigin {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(QString volumeName READ volumeName)

public:
    enum class Kind { downloads, desktop, temporary, shared, appSupport, volume, program };
    Q_ENUM(Kind)

    FileOrigin() = default;

    static FileOrigin downloads() { return FileOrigin(Kind::downloads); }
    static FileOrigin desktop() { return FileOrigin(Kind::desktop); }
    static FileOrigin temporary() { return FileOrigin(Kind::temporary); }
    static FileOrigin shared() { return FileOrigin(Kind::shared); }
    static FileOrigin appSupport() { return FileOrigin(Kind::appSupport); }
    static FileOrigin volume(const QString& name) { return FileOrigin(Kind::volume, name); }
    static FileOrigin program() { return FileOrigin(Kind::program); }

    Kind kind() const { return m_kind; }
    // The volume's name for `volume`; empty otherwise.
    const QString& volumeName() const { return m_volumeName; }

    // The place in words, for sentences ("~/Downloads", "the disk “Backup”"); nothing
    // for `program`.
    std::optional<QString> folderName() const;

    bool operator==(const FileOrigin&) const = default;

private:
    explicit FileOrigin(Kind kind, const QString& volumeName = QString()) : m_kind(kind), m_volumeName(volumeName) {}

    Kind m_kind = Kind::program;
    QString m_volumeName;
};

size_t qHash(const FileOrigin& origin, size_t seed = 0) noexcept;
