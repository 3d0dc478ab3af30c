#include "shell/NavigateKeys.h"

#include "shell/NavigateMenu.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

NavigateKeys::NavigateKeys(QQuickWindow* window, Deps deps)
    : QObject(window), m_window(window), m_deps(std::move(deps))
{
    window->installEventFilter(this);
}

std::optional<BrimvelModule> NavigateKeys::room(const QKeyEvent& key, bool classic)
{
    if (key.modifiers() != Qt::ControlModifier || key.key() < Qt::Key_0 || key.key() > Qt::Key_9)
        return std::nullopt;
    return NavigateMenu::roomForDigit(classic, QChar(u'0' + (key.key() - Qt::Key_0)));
}

bool NavigateKeys::hasModalPopup(QQuickWindow* window)
{
    // Open popups lie in the window's overlay, an item of its root; each popup's item is a
    // child object of the popup itself.
    QQuickItem* root = window ? window->contentItem() : nullptr;
    if (!root)
        return false;
    for (QQuickItem* layer : root->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* item : layer->childItems()) {
            const QObject* popup = item->parent();
            if (popup && popup->inherits("QQuickPopup") && popup->property("modal").toBool()
                && popup->property("visible").toBool())
                return true;
        }
    }
    return false;
}

bool NavigateKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return false;
    const std::optional<BrimvelModule> target = room(*static_cast<QKeyEvent*>(event), m_deps.classic());
    if (!target || hasModalPopup(m_window))
        return false;
    event->accept();
    // The window claims the key before the shortcuts and the focused item; the press
    // that follows is the one that navigates.
    if (event->type() == QEvent::KeyPress)
        m_deps.navigate(*target);
    return true;
}
