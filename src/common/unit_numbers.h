#pragma once

namespace lf::unit {

// The program's units, named once. A unit is bound on first use to a file by
// the connection rule (FORTn, then the next command-line argument, then the
// keyboard); the console units follow the rules of the screen.
inline constexpr int parameterFile = 1;
inline constexpr int inputGrid = 2;
inline constexpr int elevationData = 3;
inline constexpr int heatFlowData = 4;
inline constexpr int keyboard = 5;          // the keyboard unless FORT5 names a file
inline constexpr int consoleMessages = 6;   // the screen unless FORT6 names a file
inline constexpr int seafloorAgeData = 7;
inline constexpr int crustData = 11;
inline constexpr int mantleData = 12;
inline constexpr int log = 13;
inline constexpr int newGrid = 14;

// The units that take a file name from the command line: all of the above
// but the keyboard and the console.
inline constexpr int fileUnitCount = 9;

} // namespace lf::unit
