#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// The stores that several processes write, each behind one small face, so that one table
// of tests runs over all of them: a store opened over its file (read then, as the program
// reads it at start) takes changes named by a short value, and a fresh read of the file
// tells whether a change is there.
struct StoreKind {
    const char* label;
    const char* file;  // the file's name in the folder given
    // Opens the store over the file; the function returned makes one change (named by the
    // value) through that same open store.
    std::function<std::function<void(const QString& value)>(const QString& path)> open;
    // Whether the file, read anew, holds the change.
    std::function<bool(const QString& path, const QString& value)> holds;
    // What each value of a kind leaves beside the file when the file is written anew,
    // besides the file itself (a lock file).
    QStringList companions;
    // Opens the store as the application does where that differs from `open` (the history
    // saves in the background there); empty: as `open`.
    std::function<std::function<void(const QString& value)>(const QString& path)> openAsTheApplication;
};

void PrintTo(const StoreKind& kind, std::ostream* out);

namespace StoreKinds {

// The activity history, the trusted items, the trusted hosts, the announced findings, the
// signature cache and the settings.
const QList<StoreKind>& all();
const StoreKind* named(const QString& label);
// The name of a case of a table over the kinds: its label.
std::string caseName(const testing::TestParamInfo<StoreKind>& param);

// The store's file in a "Brimvel" folder of `dir`, written once with the change "before".
QString madeIn(const StoreKind& kind, const QTemporaryDir& dir);

// The file a change of the kind goes to: the hosts are opened through the items' file and
// kept beside it.
QString changedFile(const StoreKind& kind, const QString& path);

// A function of the preloaded fault library; null where it is not loaded.
template <typename Function>
Function faultLibrary(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

// The environment of a child that preloads the fault library.
QProcessEnvironment withFaults();

// Whether today's operation log holds the text.
bool logHolds(const QString& text);
// Whether the kind's sentences go to the operation log (the settings' go to their notice).
bool logsToTheOperationLog(const StoreKind& kind);

} // namespace StoreKinds
