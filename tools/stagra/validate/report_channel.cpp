#include "stagra/validate/report_channel.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "text/quoting.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace stagra::validate {

namespace {

constexpr size_t TokenLength = 32;

std::string token;
#if defined(_WIN32)
HANDLE channel = INVALID_HANDLE_VALUE;
#else
int channel = -1;
#endif

void send(const std::string& message)
{
    const std::string line = token + " " + message + "\n";
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(channel, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
#else
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(channel, line.data() + done, line.size() - done);
        if (written <= 0)
            return; // the validator is gone; it will judge the check without this message
        done += static_cast<size_t>(written);
    }
#endif
}

std::string readToken()
{
    std::string text;
    char buffer[64];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        text.append(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.size() == TokenLength ? text : std::string();
}

} // namespace

std::string freshToken()
{
    std::random_device device;
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    while (text.size() < TokenLength) {
        uint32_t bits = device();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4)
            text += Digits[bits & 15];
    }
    return text;
}

ChildReport readReport(std::string_view bytes, std::string_view expected)
{
    ChildReport report;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line.size() <= expected.size() || line.substr(0, expected.size()) != expected ||
            line[expected.size()] != ' ') {
            ++report.foreignLines;
            continue;
        }
        line.remove_prefix(expected.size() + 1);
        if (line == "pass") {
            report.passed = true;
        } else if (line.rfind("fail ", 0) == 0) {
            if (!report.failure)
                report.failure = std::string(line.substr(5));
        } else if (line.rfind("measure ", 0) == 0) {
            line.remove_prefix(8);
            const size_t space = line.find(' ');
            uint64_t value = 0;
            const char* last = line.data() + line.size();
            const auto [stop, error] = space == std::string_view::npos
                                           ? std::from_chars(last, last, value)
                                           : std::from_chars(line.data() + space + 1, last, value);
            if (space != std::string_view::npos && error == std::errc() && stop == last)
                report.measures[std::string(line.substr(0, space))] = value;
            else
                ++report.foreignLines;
        } else {
            ++report.foreignLines;
        }
    }
    return report;
}

bool openReportChannel(uint64_t inherited)
{
    token = readToken();
#if defined(_WIN32)
    channel = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(inherited));
    // Programs the plug-in starts do not inherit it.
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
#else
    channel = static_cast<int>(inherited);
    if (fcntl(channel, F_SETFD, FD_CLOEXEC) != 0)
        return false;
#endif
    return !token.empty();
}

void reportMeasure(std::string_view name, uint64_t value)
{
    send("measure " + std::string(name) + " " + std::to_string(value));
}

void reportVerdict(const std::string& failure)
{
    // The message is one line, so the finding holds no line break.
    send(failure.empty() ? "pass" : "fail " + text::printable(failure));
}

} // namespace stagra::validate
