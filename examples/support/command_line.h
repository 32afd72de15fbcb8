#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arguments of an example host, taken one by one. "--help" prints the usage and ends the program with status 0;
// a bad argument prints what is wrong with it and the usage's first line, and ends the program with status 2.
class CommandLine {
public:
    CommandLine(int argc, char** argv, std::string_view usage);

    // Takes "name VALUE" out of the arguments. Called again, it takes the next occurrence.
    std::optional<std::string> Option(std::string_view name);
    long Number(std::string_view name, long least, long most, long fallback);
    // The position of the option's value among the choices.
    int Choice(std::string_view name, const std::vector<std::string_view>& choices, int fallback);

    // What is left when all options have been taken: between `least` and `most` arguments, none of them an option.
    std::vector<std::string> Operands(size_t least, size_t most);

    [[noreturn]] void Refuse(const std::string& reason) const;

private:
    std::string m_program;
    std::string_view m_usage;  // its first line
    std::vector<std::string> m_arguments;
};
