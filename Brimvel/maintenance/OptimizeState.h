#pragma once

#include "shared/OptimizeOperation.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What the Optimize room shows: the catalogue with the user's selection and each
// operation's result, whether a run is going, what it works on, and the run log.
struct OptimizeState {
    Q_GADGET
    Q_PROPERTY(QVariantList operations READ operationValues)
    Q_PROPERTY(bool isRunning MEMBER isRunning)
    Q_PROPERTY(QString currentOperation READ currentOperationText)
    Q_PROPERTY(QStringList logOutput MEMBER logOutput)
    Q_PROPERTY(bool authorizationFailed MEMBER authorizationFailed)
    Q_PROPERTY(int selectedCount READ selectedCount)

public:
    QList<OptimizeOperation> operations;  // catalogue order
    bool isRunning = false;
    // The operation being worked on; "Authorization" during the administrator batch.
    std::optional<QString> currentOperation;
    QStringList logOutput;             // one time-stamped entry per line of the run log
    bool authorizationFailed = false;  // the last run's administrator batch did not run

    int selectedCount() const;

    bool operator==(const OptimizeState&) const = default;

private:
    QVariantList operationValues() const;
    QString currentOperationText() const { return currentOperation.value_or(QString()); }
};
