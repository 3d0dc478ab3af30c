#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Whether the removals the protected paths govern are held now (the settings file could
// not be read, and the user has not dismissed its notice: AppSettings::protectedRemovalHold),
// with the sentence a held removal shows, and when that changes. Every room whose removals
// the protected paths govern reads it before a removal, says so before asking, and drops
// the sentences of held removals when the hold lifts. One per process (shared()); a test
// makes its own over any source and calls recheck() when the source may have changed.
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

signals:
    void changed();

private:
    Source m_source;
    std::optional<QString> m_last;
};
