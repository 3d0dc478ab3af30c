#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// How far a maintenance operation got: idle, running, or done with the message shown
// (success) or the reason shown (failed). Equality compares the case and the text;
// idle and running carry no text. Default: idle.
class OperationStatus {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(QString text READ text)

public:
    enum class Kind { idle, running, success, failed };
    Q_ENUM(Kind)

    OperationStatus() = default;

    static OperationStatus idle() { return OperationStatus(Kind::idle, QString()); }
    static OperationStatus running() { return OperationStatus(Kind::running, QString()); }
    static OperationStatus success(const QString& message) { return OperationStatus(Kind::success, message); }
    static OperationStatus failed(const QString& reason) { return OperationStatus(Kind::failed, reason); }

    Kind kind() const { return m_kind; }
    // The message of a success or the reason of a failure; empty otherwise.
    const QString& text() const { return m_text; }

    bool operator==(const OperationStatus&) const = default;

private:
    OperationStatus(Kind kind, const QString& text) : m_kind(kind), m_text(text) {}

    Kind m_kind = Kind::idle;
    QString m_text;
};
