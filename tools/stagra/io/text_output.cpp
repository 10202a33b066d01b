#include "stagra/io/text_output.h"

#include <cerrno>
#include <system_error>

#include "text/errors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace stagra {

namespace {

std::string where(const std::string& path) { return path.empty() ? "standard output" : path; }

} // namespace

TextOutput::TextOutput(const std::string& path) : path(path)
{
    if (path.empty()) {
        file = stdout;
        return;
    }
    errno = 0;
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw text::Failure(path + ": cannot write: " + std::generic_category().message(errno));
}

TextOutput::~TextOutput()
{
    if (file != nullptr && file != stdout)
        std::fclose(file);
}

void TextOutput::write(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        throw text::Failure(where(path) +
                            ": cannot write: " + std::generic_category().message(errno));
}

void TextOutput::finish()
{
    const bool failed = std::ferror(file) != 0 || std::fflush(file) != 0;
    const bool closeFailed = file != stdout && std::fclose(file) != 0;
    if (file != stdout)
        file = nullptr;
    if (failed || closeFailed)
        throw text::Failure(where(path) +
                            ": cannot write: " + std::generic_category().message(errno));
}

void useBinaryStandardStreams()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

} // namespace stagra
