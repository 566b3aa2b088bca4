#include "params/parameter_error.h"

#include <string>
#include <vector>

#include "common/stop.h"
#include "common/unit_numbers.h"

namespace lf {

namespace {

// The block of a rejected parameter: an empty line, the header, the message lines.
std::vector<std::string_view> parameterBlock(std::string_view header, std::span<const std::string_view> lines) {
    std::vector<std::string_view> block{" ", header};
    block.insert(block.end(), lines.begin(), lines.end());
    return block;
}

} // namespace

void rejectParameter(Units& io, int messageUnit, std::string_view header,
                     std::span<const std::string_view> lines) {
    const std::vector<std::string_view> block = parameterBlock(header, lines);
    MessageSink{io, unit::consoleMessages}.lines(block);
    stopWith({io, messageUnit}, block);
}

void rejectParameter(Units& io, int messageUnit, std::string_view header,
                     std::initializer_list<std::string_view> lines) {
    rejectParameter(io, messageUnit, header, std::span<const std::string_view>(lines.begin(), lines.size()));
}

void rejectParameter(Units& io, int messageUnit, std::initializer_list<std::string_view> lines) {
    rejectParameter(io, messageUnit, parameterErrorHeader, lines);
}

void rejectPlateCode(Units& io, int messageUnit, std::span<const std::string_view> plateNames) {
    // The codes run on in one record per 26; only the first record of codes
    // carries a leading blank, so the second begins with its first code.
    constexpr std::size_t perLine = 26;
    std::vector<std::string> codeLines;
    for (std::size_t i = 0; i < plateNames.size(); ++i) {
        if (i % perLine == 0) codeLines.emplace_back(i == 0 ? " " : "");
        codeLines.back().append(plateNames[i]).push_back(' ');
    }
    std::vector<std::string_view> lines = {
        " In line 13 (after zBAsth, before iConve),",
        " in the first two columns of the line,",
        " define the velocity reference frame by",
        " entering one of the following plate names:"};
    for (const std::string& s : codeLines) lines.push_back(s);
    rejectParameter(io, messageUnit, parameterErrorHeader, lines);
}

void stopParameterFileUnreadable(Units& io) {
    stopWith({io, unit::consoleMessages}, {" ERROR: File not found, or file is empty,", " or file is too short."});
}

} // namespace lf
