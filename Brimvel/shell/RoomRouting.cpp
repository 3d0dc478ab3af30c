#include "shell/RoomRouting.h"

namespace RoomRouting {

namespace {

using enum BrimvelModule;

RoomRoute consumerRoute(BrimvelModule module)
{
    switch (module) {
    case smartCare:
        return {QStringLiteral("smartCare"), QStringLiteral("smartCare"), WindowModel::smartCare};
    case activity:
        return {QStringLiteral("activity"), QStringLiteral("activity"), WindowModel::activityStore};
    case home:
    case clean:
        return {QStringLiteral("home"), QStringLiteral("home"), WindowModel::home};
    case purge:
    case installer:
        // The Home room again, as its own row: moving here from clean replaces the view.
        return {QStringLiteral("home"), QStringLiteral("purge"), WindowModel::home};
    case uninstall:
        return {QStringLiteral("uninstall"), QStringLiteral("uninstall"), std::nullopt};
    case protection:
        return {QStringLiteral("protection"), QStringLiteral("protection"), WindowModel::protection};
    case optimize:
        return {QStringLiteral("optimize"), QStringLiteral("optimize"), WindowModel::optimize};
    case startup:
        return {QStringLiteral("startup"), QStringLiteral("startup"), WindowModel::startup};
    case clutter:
        return {QStringLiteral("clutter"), QStringLiteral("clutter"), WindowModel::clutter};
    case analyze:
        return {QStringLiteral("analyze"), QStringLiteral("analyze"), std::nullopt};
    case status:
        return {QStringLiteral("status"), QStringLiteral("status"), std::nullopt};
    }
    return {};
}

RoomRoute classicRoute(BrimvelModule module)
{
    RoomRoute route;
    switch (module) {
    case home:
    case smartCare:
    case activity:
    case startup:
    case clutter:
        route = {QStringLiteral("dashboard"), QStringLiteral("dashboard"), std::nullopt};
        break;
    case clean:
        route = {QStringLiteral("clean"), QStringLiteral("clean"), std::nullopt};
        break;
    case uninstall:
        route = {QStringLiteral("uninstall"), QStringLiteral("uninstall"), std::nullopt};
        break;
    case optimize:
        route = {QStringLiteral("optimize"), QStringLiteral("optimize"), WindowModel::optimize};
        break;
    case analyze:
        route = {QStringLiteral("analyze"), QStringLiteral("analyze"), std::nullopt};
        break;
    case status:
        route = {QStringLiteral("status"), QStringLiteral("status"), std::nullopt};
        break;
    case purge:
        route = {QStringLiteral("purge"), QStringLiteral("purge"), std::nullopt};
        break;
    case installer:
        route = {QStringLiteral("installer"), QStringLiteral("installer"), std::nullopt};
        break;
    case protection:
        route = {QStringLiteral("protection"), QStringLiteral("protection"), WindowModel::protection};
        break;
    }
    route.inChrome = powerUserLuminousModules().contains(module);
    return route;
}

} // namespace

RoomRoute route(BrimvelModule module, bool classic)
{
    return classic ? classicRoute(module) : consumerRoute(module);
}

const QSet<BrimvelModule>& powerUserLuminousModules()
{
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
