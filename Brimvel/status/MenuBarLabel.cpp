/*
 * Draws the status-bar icon and reacts to two sources: commands that become pending and changes in
 * the care history. A pending command leads to the main window being raised or opened. A history
 * change is compared with the last care run remembered here, and only a newer run updates the
 * stored settings and the reminder. The dot is worked out from the protection function each time
 * it is asked for, and iconChanged tells users of the icon to draw it again.
 */
#include "status/MenuBarLabel.h"

#include "design/LuminousFonts.h"
#include "design/LuminousPalette.h"
#include "design/LuminousSymbols.h"
#include "platform/UserDefaults.h"
#include "shared/ActivityStore.h"
#include "shared/AppCommands.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

MenuBarLabel::MenuBarLabel(Deps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.commands)
        m_deps.commands = &AppCommands::shared();
    if (!m_deps.activity)
        m_deps.activity = &ActivityStore::shared();
    if (!m_deps.defaults)
        m_deps.defaults = &UserDefaults::standard();
    if (!m_deps.launchFinished)
        m_deps.launchFinished = [] { return true; };
    // The starting point for historyChanged. Without it, the first run after start-up could be
    // mistaken for old history being read for the first time.
    m_lastCare = m_deps.activity->lastCare();
    connect(m_deps.commands, &AppCommands::pendingChanged, this, &MenuBarLabel::pendingChanged);
    connect(m_deps.activity, &ActivityStore::entriesChanged, this, &MenuBarLabel::historyChanged);
    if (m_deps.watchProtection)
        m_deps.watchProtection(this, [this] { emit iconChanged(); });
}

bool MenuBarLabel::showsDot() const
{
    // The function is tested before it is called, because calling an empty std::function throws.
    return !m_deps.isUnderTest && m_deps.protectionUnseen && m_deps.protectionUnseen();
}

void MenuBarLabel::pendingChanged()
{
    if (!m_deps.commands->hasPending())
        return;  // the main window has just taken it
    if (!m_deps.launchFinished())
        return;  // the main window takes it when it comes on screen
    // A new window is opened only if raising is not possible or returns false; otherwise one
    // command could leave two windows.
    if (m_deps.raiseMainWindow && m_deps.raiseMainWindow())
        return;
    if (m_deps.openMainWindow)
        m_deps.openMainWindow();
}

void MenuBarLabel::historyChanged()
{
    const std::optional<LastCare> latest = m_deps.activity->lastCare();
    if (!latest)
        return;  // not read yet: nothing is known
    if (!m_lastCare) {
        // Read at last: what it holds was there before, save the runs recorded meanwhile.
        m_lastCare = latest;
        if (m_deps.activity->log().appendedBeforeRead())
            careRan();
        return;
    }
    // Only a strictly later date counts, so repeated signals for the same run do nothing. If the
    // remembered run is from day 10, entries from day 8 or day 10 are ignored and day 11 counts.
    // Any dated run counts when none was dated before.
    if (!latest->date || (m_lastCare->date && *latest->date <= *m_lastCare->date))
        return;
    m_lastCare = latest;
    careRan();
}

void MenuBarLabel::careRan()
{
    m_deps.defaults->set(QStringLiteral("care.lastReasonResolved"), true);
    m_deps.defaults->remove(QStringLiteral("care.junkBytes"));
    // The label is the timer's context, so a call still waiting when the label is destroyed is
    // dropped.
    if (m_deps.refreshReminder) {
        // After the change that brought the date has finished.
        QTimer::singleShot(0, this, [this] { m_deps.refreshReminder(); });
    }
}

QIcon MenuBarLabel::icon(int size) const
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The status symbol; the application's icon only when its font cannot draw it.
    const std::optional<LuminousSymbols::Glyph> glyph = LuminousSymbols::glyph(QStringLiteral("bubbles.and.sparkles"));
    // The fonts must be registered before the metrics below can tell whether the glyph is there.
    LuminousFonts::registerFonts();
    std::optional<QFont> font;
    if (glyph) {
        font.emplace(LuminousSymbols::fontFamily(glyph->font));
        // Leaves a small margin: 18 pixels for an icon of 22. The size must be above 4, since a
        // font needs a positive pixel size.
        font->setPixelSize(size - 4);
        if (!QFontMetrics(*font).inFontUcs4(glyph->codepoint))
            font.reset();
    }
    if (font) {
        const char32_t codepoint = glyph->codepoint;
        painter.setFont(*font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
    } else {
        QGuiApplication::windowIcon().paint(&painter, QRect(0, 0, size, size));
    }
    if (showsDot()) {
        const LuminousRGB dot = LuminousPalette::stateColor(LuminousStateKind::attention);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(float(dot.r), float(dot.g), float(dot.b)));
        // The dot grows with the icon but never falls below 6 pixels: 22 gives 6, 44 gives 12, and
        // 16 would give 4 but is raised to 6.
        const int diameter = std::max(6, size * 6 / 22);
        painter.drawEllipse(QRect(size - diameter, 0, diameter, diameter));
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
