#pragma once

// The operating-system layer: the helpers every program, tool, benchmark and
// test of this project uses to write and read files, replace a file whole,
// make temporary folders, run child processes, test the bits of a double and
// hold the floating-point traps. Nothing here knows a unit, a message or a
// file format of the program.
