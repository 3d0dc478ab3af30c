/*
 * Answers whether removals are held, and with which sentence, by asking a source function afresh
 * on each call. The last answer is kept only so that recheck() can tell a real change from a mere
 * notice. The static helpers wrap a reason in the held sentence and take it out again.
 */
#include "shared/RemovalHold.h"

#include "shared/AppSettings.h"

RemovalHold::RemovalHold(Source source, QObject* parent) : QObject(parent), m_source(std::move(source))
{
    m_last = sentence();
}

RemovalHold& RemovalHold::shared()
{
    static RemovalHold* hold = [] {
        AppSettings& settings = AppSettings::shared();
        auto* made = new RemovalHold([&settings] { return settings.protectedRemovalHold(); });
        QObject::connect(&settings, &AppSettings::settingsNoticeChanged, made, &RemovalHold::recheck);
        return made;
    }();
    return *hold;
}

std::optional<QString> RemovalHold::sentence() const
{
    return m_source ? m_source() : std::nullopt;
}

void RemovalHold::recheck()
{
    std::optional<QString> now = sentence();
    if (now == m_last)
        return;
    // Stored before the signal, so a slot that calls recheck() again compares with the new
    // sentence and does not signal twice.
    m_last = std::move(now);
    emit changed();
}

QString RemovalHold::follow(const QString& note) const
{
    if (note.isEmpty())
        return note;
    return sentence().value_or(QString());
}

QString RemovalHold::unreadSentence() const
{
    return sentence().value_or(AppSettings::unreadNowHoldText());
}

QString RemovalHold::heldSentence(const QString& reason)
{
    return tr("Nothing was removed: %1").arg(reason);
}

QString RemovalHold::reasonIn(const QString& sentence)
{
    const QString form = tr("Nothing was removed: %1");
    const qsizetype at = form.indexOf(QStringLiteral("%1"));
    const QString before = form.left(at);
    const QString after = form.mid(at + 2);
    // The size test keeps the two ends from overlapping, which would make the length below
    // negative.
    if (at < 0 || !sentence.startsWith(before) || !sentence.endsWith(after)
        || sentence.size() < before.size() + after.size())
        return sentence;
    return sentence.mid(before.size(), sentence.size() - before.size() - after.size());
}
