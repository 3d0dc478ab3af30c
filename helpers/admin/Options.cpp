/*
 * Collects "--name value" pairs into a multimap that the lookups search by name; number() builds
 * on value() and checks the text before converting it.
 */
#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

bool Options::parse(int argc, char** argv, int first, const std::vector<std::string>& repeatable)
{
    for (int at = first; at < argc; at += 2) {
        const std::string word = argv[at];
        // A bare "--" or a name without a value fails. The value itself is not examined, so "--a
        // --b" gives `a` the value "--b".
        if (word.size() < 3 || word.compare(0, 2, "--") != 0 || at + 1 >= argc)
            return false;
        const std::string name = word.substr(2);
        const bool once = std::find(repeatable.begin(), repeatable.end(), name) == repeatable.end();
        // Pairs stored before a failure stay in the map.
        if (once && m_values.count(name) != 0)
            return false;
        m_values.emplace(name, argv[at + 1]);
    }
    return true;
}

std::optional<std::string> Options::value(const std::string& name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> Options::values(const std::string& name) const
{
    std::vector<std::string> list;
    const auto range = m_values.equal_range(name);
    // Equal names keep the order in which they were given.
    for (auto it = range.first; it != range.second; ++it)
        list.push_back(it->second);
    return list;
}

std::optional<long long> Options::number(const std::string& name, long long minimum, long long maximum) const
{
    const std::optional<std::string> text = value(name);
    // Eighteen digits always fit a long long. Signs are refused, so a negative number gives
    // nothing.
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos || text->size() > 18)
        return std::nullopt;
    errno = 0;
    const long long parsed = std::strtoll(text->c_str(), nullptr, 10);
    if (errno != 0 || parsed < minimum || parsed > maximum)
        return std::nullopt;
    return parsed;
}
