// `stagra --help`, made from the subcommand and option rows, so that it says what the parser takes.
#include <algorithm>
#include <string>
#include <vector>

#include "stagra/subcommands.h"

namespace stagra {

namespace {

// Characters allowed on a line, its newline not counted. A line may hold exactly this many, and
// only a word too long to fit by itself goes past it.
constexpr size_t Width = 100;

// How `use` appears in a synopsis: "[--cooks K]", "[--par NAME=VALUE]...", "-o FILE.svg".
std::string synopsisWord(const OptionUse& use)
{
    const OptionRow& row = optionRow(use.option);
    // A subcommand's own value text wins over the one in the option row. With neither, the option
    // is a bare flag and only its name is shown.
    const char* value = use.value != nullptr ? use.value : row.value;
    std::string word = row.name;
    if (value != nullptr)
        word.append(" ").append(value);
    switch (use.use) {
    case Use::Optional:
        return "[" + word + "]";
    case Use::Repeatable:
        return "[" + word + "]...";
    case Use::Required:
        break;
    }
    return word;
}

// `start` and then `words`, one space before each, broken before a word that would pass the
// width; each further line starts with `indent` spaces.
std::string wrapped(const std::string& start, const std::vector<std::string>& words, size_t indent)
{
    std::string text;
    std::string line = start;
    bool lineHasWord = false;
    for (const std::string& word : words) {
        // The 1 is the joining space: after 95 characters a word of 4 still fits (100), one of 5
        // moves down (101). Without lineHasWord, a long first word would leave `start` alone on
        // its line.
        if (lineHasWord && line.size() + 1 + word.size() > Width) {
            text += line + "\n";
            // One space short, because the append below adds the last one. `indent` must therefore
            // be at least 1, or the subtraction wraps round.
            line = std::string(indent - 1, ' ');
        }
        line.append(" ").append(word);
        lineHasWord = true;
    }
    return text + line + "\n";
}

std::vector<std::string> wordsOf(const std::string& sentence)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < sentence.size()) {
        // The last word has no space after it, so npos is cut to the sentence's size; `start` then
        // passes the end and stops the loop.
        const size_t end = std::min(sentence.find(' ', start), sentence.size());
        words.push_back(sentence.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string padded(std::string text, size_t width)
{
    // Taking the larger size keeps resize from cutting text that is already wider than `width`.
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

std::string helpText()
{
    std::string text = "usage:\n  stagra       cooks the default node and plots it into "
                       "stagra-default.svg\n";
    for (const Subcommand& subcommand : subcommands()) {
        std::vector<std::string> words;
        for (const OptionUse& use : subcommand.options)
            if (optionRow(use.option).line != nullptr)
                words.push_back(synopsisWord(use));
        text += wrapped("  stagra " + std::string(subcommand.name), words, 6);
    }
    text += "  stagra --version\n\nsubcommands:\n";
    size_t nameWidth = 0;
    for (const Subcommand& subcommand : subcommands())
        nameWidth = std::max(nameWidth, std::string(subcommand.name).size());
    // The words start after 2 spaces, the padded name and the space that wrapped adds: 2 +
    // (nameWidth + 1) + 1, which is the indent nameWidth + 4, so further lines fall under the
    // first.
    for (const Subcommand& subcommand : subcommands())
        text += wrapped("  " + padded(subcommand.name, nameWidth + 1), wordsOf(subcommand.line),
                        nameWidth + 4);

    text += "\noptions:\n";
    // Uses the row's own value text, as this list is not tied to one subcommand.
    const auto heading = [](const OptionRow& row) {
        std::string heading = row.name;
        if (row.value != nullptr)
            heading.append(" ").append(row.value);
        return heading;
    };
    // Measured over the same rows that are printed below, so a row without a line cannot widen the
    // column.
    size_t headingWidth = 0;
    for (const OptionRow& row : optionRows())
        if (row.line != nullptr)
            headingWidth = std::max(headingWidth, heading(row).size());
    for (const OptionRow& row : optionRows())
        if (row.line != nullptr)
            text += wrapped("  " + padded(heading(row), headingWidth + 1), wordsOf(row.line),
                            headingWidth + 4);
    return text;
}

} // namespace stagra
