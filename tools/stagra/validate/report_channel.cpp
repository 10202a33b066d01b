/*
 * Carries a check's findings from child to validator as text lines, each led by a shared token.
 * The child calls openReportChannel first, which sets the token and channel that later sends use,
 * and then writes its measures and verdict. On the other side readReport sorts the collected bytes
 * into a ChildReport, counting whatever lacks the token or does not parse.
 */
#include "stagra/validate/report_channel.h"

#include <charconv>
#include <cstdio>
#include <random>

#include "stagra/validate/platform.h"
#include "text/quoting.h"

namespace stagra::validate {

namespace {

constexpr size_t TokenLength = 32;

std::string token;
uint64_t channel = 0;

void send(const std::string& message)
{
    const std::string line = token + " " + message + "\n";
    // Should the validator be gone, it judges the check without this message.
    platform::writeAll(channel, line);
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
    // A text of any other length gives an empty token, which makes openReportChannel return false.
    return text.size() == TokenLength ? text : std::string();
}

} // namespace

std::string freshToken()
{
    std::random_device device;
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    // Each draw gives eight hex digits, lowest four bits first, so four draws fill the 32.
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
        // The length test comes first, so that indexing the byte after the token stays inside the
        // line.
        if (line.size() <= expected.size() || line.substr(0, expected.size()) != expected ||
            line[expected.size()] != ' ') {
            ++report.foreignLines;
            continue;
        }
        line.remove_prefix(expected.size() + 1);
        if (line == "pass") {
            report.passed = true;
        } else if (line.rfind("fail ", 0) == 0) {
            // The first failure stands and later ones are dropped; a pass line does not clear it,
            // so both can be set.
            if (!report.failure)
                report.failure = std::string(line.substr(5));
        } else if (line.rfind("measure ", 0) == 0) {
            line.remove_prefix(8);
            const size_t space = line.find(' ');
            uint64_t value = 0;
            const char* last = line.data() + line.size();
            // Without a space the empty range makes from_chars fail. "measure heap 4096" stores
            // 4096 under "heap", while "measure heap 4096x" stops short of the end and counts as
            // foreign.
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
    channel = inherited;
    // Programs the plug-in starts do not inherit it.
    if (!platform::keepFromChildren(channel))
        return false;
    return !token.empty();
}

// `name` must hold no space: readReport splits at the first one, and the rest would then not parse
// as a number.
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
