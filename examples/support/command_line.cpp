#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

CommandLine::CommandLine(int argc, char** argv, std::string_view usage)
    : m_program(argv[0]), m_usage(usage.substr(0, usage.find('\n'))), m_arguments(argv + 1, argv + argc) {
    m_program.erase(0, m_program.find_last_of("/\\") + 1);
    if (m_program.size() > 4 && m_program.compare(m_program.size() - 4, 4, ".exe") == 0)
        m_program.resize(m_program.size() - 4);
    if (std::find(m_arguments.begin(), m_arguments.end(), "--help") == m_arguments.end()) return;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::exit(0);
}

std::optional<std::string> CommandLine::Option(std::string_view name) {
    const auto option = std::find(m_arguments.begin(), m_arguments.end(), name);
    if (option == m_arguments.end()) return std::nullopt;
    if (option + 1 == m_arguments.end()) Refuse(*option + " needs a value");
    std::string value = option[1];
    m_arguments.erase(option, option + 2);
    return value;
}

long CommandLine::Number(std::string_view name, long least, long most, long fallback) {
    const std::optional<std::string> text = Option(name);
    if (!text) return fallback;
    long number = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number);
    if (error != std::errc() || stop != end || number < least || number > most) {
        Refuse(std::string(name) + " takes a number from " + std::to_string(least) + " to " + std::to_string(most));
    }
    return number;
}

int CommandLine::Choice(std::string_view name, const std::vector<std::string_view>& choices, int fallback) {
    const std::optional<std::string> text = Option(name);
    if (!text) return fallback;
    const auto choice = std::find(choices.begin(), choices.end(), *text);
    if (choice != choices.end()) return static_cast<int>(choice - choices.begin());
    std::string reason = std::string(name) + " takes one of:";
    for (std::string_view each : choices) reason.append(" ").append(each);
    Refuse(reason);
}

std::vector<std::string> CommandLine::Operands(size_t least, size_t most) {
    for (const std::string& argument : m_arguments) {
        if (argument.rfind("--", 0) == 0) Refuse("unknown or repeated option " + argument);
    }
    if (m_arguments.size() < least) Refuse("too few arguments");
    if (m_arguments.size() > most) Refuse("unexpected argument " + m_arguments[most]);
    return m_arguments;
}

void CommandLine::Refuse(const std::string& reason) const {
    std::fprintf(stderr, "%s: %s\n%.*s (more with --help)\n", m_program.c_str(), reason.c_str(),
                 static_cast<int>(m_usage.size()), m_usage.data());
    std::exit(2);
}
