#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class AppSettings;

// The Protected Items tab: the protected paths ("settings.whitelist") that every
// cleaning and scanning feature leaves alone, with adding a folder and removing the
// selected one. Changes are stored at once. One per tab page, main thread.
class ProtectedItemsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList paths READ paths NOTIFY pathsChanged)
    // The selected path; empty when nothing is selected.
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY selectionChanged)
    // What the stored list holds that Brimvel cannot use as a path, in a sentence; empty
    // when it holds nothing of the kind.
    Q_PROPERTY(QString unusableNote READ unusableNote NOTIFY pathsChanged)
    // While the settings file has not been read (it could not be, for a moment), that the
    // list is not known yet: an empty list then says nothing of what is protected. Empty
    // once the file was read.
    Q_PROPERTY(QString notReadNote READ notReadNote NOTIFY pathsChanged)
    // The listed paths that name a file rather than a folder (a path set in the settings
    // file by hand), read off the window's thread after each change of the list; their
    // rows show a document, every other row a folder.
    Q_PROPERTY(QStringList filePaths READ filePaths NOTIFY filePathsChanged)

public:
    explicit ProtectedItemsModel(QObject* parent = nullptr);
    explicit ProtectedItemsModel(AppSettings& settings, QObject* parent = nullptr);

    QStringList paths() const;
    QString selection() const { return m_selection; }
    void setSelection(const QString& path);
    bool canRemove() const { return !m_selection.isEmpty(); }
    QString unusableNote() const;
    QString notReadNote() const;
    QStringList filePaths() const { return m_filePaths; }

    // The folder the user chose in the folder chooser: its path, exactly as given, goes
    // to the end of the list unless the list holds it already. Anything but a local
    // folder address changes nothing.
    Q_INVOKABLE void addFolder(const QUrl& folder);
    void addPath(const QString& path);
    // Removes the selected path and clears the selection.
    Q_INVOKABLE void removeSelected();

signals:
    void pathsChanged();
    void selectionChanged();
    void filePathsChanged();

private:
    void readKinds();

    AppSettings& m_settings;
    QString m_selection;
    QStringList m_filePaths;
    int m_kindsRead = 0;  // the latest reading asked for; an older one's result is dropped
};
