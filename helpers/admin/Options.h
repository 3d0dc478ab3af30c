#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The "--name value" pairs of a sub-command's command line. A name may be given once,
// except those listed as repeatable.
class Options {
public:
    // Reads argv[first..argc); false when a word is not "--name value" or a name is
    // given twice that may not be.
    bool parse(int argc, char** argv, int first, const std::vector<std::string>& repeatable = {});

    std::optional<std::string> value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
    // The value as a whole decimal number within [minimum, maximum].
    std::optional<long long> number(const std::string& name, long long minimum, long long maximum) const;

private:
    std::multimap<std::string, std::string> m_values;
};
