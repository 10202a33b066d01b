#include "stagra/io/input_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "text/errors.h"
#include "text/input_text.h"
#include "text/number_text.h"

namespace stagra {

namespace {

std::string systemMessage(int error) { return std::generic_category().message(error); }

std::string readFile(const std::string& path)
{
    struct Closer
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    errno = 0;
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw text::Failure(path + ": cannot open: " + systemMessage(errno));
    std::string text;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    if (std::ferror(file.get()))
        throw text::Failure(path + ": cannot read: " + systemMessage(errno));
    return text;
}

} // namespace

refhost::InputData loadInput(const InputSource& input)
{
    const std::string& source = input.source;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(source, error);
    try {
        if (!error && std::filesystem::is_directory(status))
            throw text::Failure(source + ": is a folder, not an input file");
        if (!error && std::filesystem::exists(status))
            return refhost::InputData{text::parseInputFile(readFile(source), source), 0.0};
        const std::string name = "--input " + std::to_string(input.index) + "=" + source;
        try {
            return refhost::InputData{text::parseInlineNumbers(source, name), 0.0};
        } catch (const text::InputError&) {
            // A lone word that is no number was most likely meant as a file.
            if (source.find_first_of(",;") == std::string::npos && !text::parseNumber(source))
                throw text::Failure(name + ": no file of that name, and not a number either");
            throw;
        }
    } catch (const text::InputError& problem) {
        throw text::Failure(problem.what());
    }
}

} // namespace stagra
