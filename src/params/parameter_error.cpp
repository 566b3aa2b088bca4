#include "params/parameter_error.h"

#include <string>
#include <vector>

#include "common/stop.h"

namespace lf {

namespace {

constexpr int consoleUnit = 6;

void writeBlock(Units& io, int unit, std::string_view header,
                std::span<const std::string_view> lines) {
    writeRecord(io, unit, " ");
    writeRecord(io, unit, header);
    for (std::string_view line : lines) writeRecord(io, unit, line);
}

} // namespace

void rejectParameter(Units& io, int listUnit, std::string_view header,
                     std::span<const std::string_view> lines) {
    writeBlock(io, consoleUnit, header, lines);
    writeBlock(io, listUnit, header, lines);
    fatalStop(io);
}

void rejectParameter(Units& io, int listUnit, std::string_view header,
                     std::initializer_list<std::string_view> lines) {
    rejectParameter(io, listUnit, header, std::span<const std::string_view>(lines.begin(), lines.size()));
}

void rejectParameter(Units& io, int listUnit, std::initializer_list<std::string_view> lines) {
    rejectParameter(io, listUnit, parameterErrorHeader, lines);
}

void rejectPlateCode(Units& io, int listUnit, std::span<const std::string_view> plateNames) {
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
    rejectParameter(io, listUnit, parameterErrorHeader, lines);
}

void stopParameterFileUnreadable(Units& io) {
    writeRecord(io, consoleUnit, " ERROR: File not found, or file is empty,");
    writeRecord(io, consoleUnit, " or file is too short.");
    fatalStop(io);
}

} // namespace lf
