/*
 * Decides which view shows a room in either window shell, and which colour family and opening room
 * go with it. There is one switch per shell, and route picks between them; the classic answer then
 * gets its chrome flag from a fixed set. sidebarRoom searches the classic switch backwards by view
 * name, so renaming or sharing a view there also changes which sidebar room it finds.
 */
#include "shell/RoomRouting.h"

namespace RoomRouting {

namespace {

using enum BrimvelModule;

// A view on a row of its own, the row named as the view.
RoomRoute alone(const char* view, std::optional<WindowModel> model = std::nullopt)
{
    const QString key = QLatin1String(view);
    return {key, key, model};
}

RoomRoute consumerRoute(BrimvelModule module)
{
    switch (module) {
    case smartCare:
        return alone("smartCare", WindowModel::smartCare);
    case activity:
        return alone("activity", WindowModel::activityStore);
    case home:
    case clean:
        return alone("home", WindowModel::home);
    case purge:
    case installer:
        // The Home room again, as its own row: moving here from clean replaces the view.
        return {QStringLiteral("home"), QStringLiteral("purge"), WindowModel::home};
    case uninstall:
        return alone("uninstall");
    case protection:
        return alone("protection", WindowModel::protection);
    case optimize:
        return alone("optimize", WindowModel::optimize);
    case startup:
        return alone("startup", WindowModel::startup);
    case clutter:
        return alone("clutter", WindowModel::clutter);
    case analyze:
        return alone("analyze");
    case status:
        return alone("status");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new room lacks a case.
    return {};
}

RoomRoute classicView(BrimvelModule module)
{
    switch (module) {
    case home:
    case smartCare:
    case activity:
    case startup:
    case clutter:
        // No window model goes with this view, not even for startup and clutter, which get one in
        // the consumer shell.
        return alone("dashboard");
    case clean:
        // Kept for the window's life: its scan stays while other rooms are shown.
        return alone("clean", WindowModel::clean);
    case uninstall:
        return alone("uninstall");
    case optimize:
        return alone("optimize", WindowModel::optimize);
    case analyze:
        return alone("analyze");
    case status:
        return alone("status");
    case purge:
        // Unlike in the consumer shell, purge and installer have a row each, so moving between
        // them replaces the view.
        return alone("purge");
    case installer:
        return alone("installer");
    case protection:
        return alone("protection", WindowModel::protection);
    }
    return {};
}

RoomRoute classicRoute(BrimvelModule module)
{
    RoomRoute route = classicView(module);
    route.inChrome = powerUserLuminousModules().contains(module);
    return route;
}

} // namespace

RoomRoute route(BrimvelModule module, bool classic)
{
    return classic ? classicRoute(module) : consumerRoute(module);
}

std::optional<BrimvelModule> sidebarRoom(BrimvelModule module)
{
    const QString view = classicView(module).view;
    // The first match wins, so the order of classicCases() matters if listed rooms share a view.
    // For startup the view is "dashboard", and the answer is the first listed room that shows it.
    for (const BrimvelModule room : BrimvelModules::classicCases()) {
        if (classicView(room).view == view)
            return room;
    }
    return std::nullopt;
}

const QSet<BrimvelModule>& powerUserLuminousModules()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QSet<BrimvelModule> modules{protection, analyze, uninstall, optimize, status};
    return modules;
}

LuminousFamily roomFamily(BrimvelModule module)
{
    switch (module) {
    case home:
    case analyze:
    case clutter:
        return LuminousFamily::cleanup;
    case uninstall:
        return LuminousFamily::apps;
    case optimize:
    case startup:
        return LuminousFamily::speed;
    case protection:
        return LuminousFamily::protection;
    case smartCare:
        return LuminousFamily::smartCare;
    // The family doesn't follow from the room's task: clean, purge and installer share the status
    // colours, while analyze and clutter wear the cleanup ones.
    case clean:
    case status:
    case purge:
    case installer:
    case activity:
        return LuminousFamily::status;
    }
    return LuminousFamily::smartCare;
}

BrimvelModule initialRoom(bool classic)
{
    return classic ? home : smartCare;
}

} // namespace RoomRouting
