#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Whether the removals the protected paths govern are held now (the settings file could
// not be read, and the user has not dismissed its notice: AppSettings::protectedRemovalHold),
// with the sentence a held removal shows, and when that changes. The sentence says what
// lifts the hold as the notice stands, so it changes while the hold stays (a change to the
// settings saved: the notice offers Dismiss). Every room whose removals the protected paths
// govern reads it before a removal, says so before asking, keeps the sentence of a held
// removal as the hold's sentence now (follow()) and drops it when the hold lifts. One per
// process (shared()); a test makes its own over any source and calls recheck() when the
// source may have changed.
class RemovalHold : public QObject {
    Q_OBJECT

public:
    using Source = std::function<std::optional<QString>()>;

    explicit RemovalHold(Source source, QObject* parent = nullptr);

    // Over AppSettings::shared(), told by its settingsNoticeChanged.
    static RemovalHold& shared();

    // The sentence while removals are held; nothing otherwise.
    std::optional<QString> sentence() const;
    bool held() const { return sentence().has_value(); }

    // What the source says may have changed: changed() follows when it did.
    void recheck();

    // The note of a held removal, `note`, as the hold stands now: its sentence while
    // removals are still held, nothing once they are not; no note stays none.
    QString follow(const QString& note) const;

    // The sentence of a removal whose reading of the protected paths just before it gave
    // nothing: the hold's, where that reading holds removals (it found the settings file set
    // aside), else that the settings file could not be read just then.
    QString unreadSentence() const;

    // A held removal's sentence: "Nothing was removed: " and why removals are held.
    static QString heldSentence(const QString& reason);
    // Why removals are held, from a sentence heldSentence() made; any other sentence whole.
    // The confirmation of a removal says it under "Nothing can be removed yet".
    static QString reasonIn(const QString& sentence);

signals:
    void changed();

private:
    Source m_source;
    std::optional<QString> m_last;
};
