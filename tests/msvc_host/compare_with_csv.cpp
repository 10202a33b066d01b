// Compares a test host's cook output (names, then each sample's bits in hexadecimal) with the
// `stagra cook --csv` output of the same case: the same names and the same float for every
// value. The CSV's shortest decimals read back to their floats exactly; its "nan" says only
// that the value is a NaN, so there any NaN matches.
//   compare_with_csv STAGRA_CSV HOST_OUTPUT
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const char* path)
{
    std::ifstream file(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> result;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');)
        result.push_back(field);
    return result;
}

bool matches(const std::string& decimal, const std::string& hex)
{
    uint32_t bits = 0;
    const auto [hexEnd, hexError] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
    if (hexError != std::errc() || hexEnd != hex.data() + hex.size() || hex.size() != 8)
        return false;
    const float hostValue = std::bit_cast<float>(bits);
    if (decimal == "nan")
        return std::isnan(hostValue);
    float value = 0.0f;
    const auto [end, error] =
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    return error == std::errc() && end == decimal.data() + decimal.size() &&
           std::bit_cast<uint32_t>(value) == bits;
}

} // namespace

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 3) {
        std::fprintf(stderr, "usage: compare_with_csv STAGRA_CSV HOST_OUTPUT\n");
        return 2;
    }
    const std::vector<std::string> csv = lines(arguments[1]);
    const std::vector<std::string> host = lines(arguments[2]);
    if (csv.empty() || host.empty() || csv.size() != host.size() || csv[0] != host[0]) {
        std::fprintf(stderr, "the shape or the names differ: %zu lines of CSV, %zu of the host\n",
                     csv.size(), host.size());
        return 1;
    }
    for (size_t line = 1; line < csv.size(); ++line) {
        const std::vector<std::string> decimals = fields(csv[line]);
        const std::vector<std::string> hexes = fields(host[line]);
        if (decimals.size() != hexes.size()) {
            std::fprintf(stderr, "line %zu: %zu values in the CSV, %zu from the host\n", line + 1,
                         decimals.size(), hexes.size());
            return 1;
        }
        for (size_t field = 0; field < decimals.size(); ++field)
            if (!matches(decimals[field], hexes[field])) {
                std::fprintf(stderr, "line %zu, channel %zu: stagra %s, the host's bits %s\n",
                             line + 1, field, decimals[field].c_str(), hexes[field].c_str());
                return 1;
            }
    }
    return 0;
}
