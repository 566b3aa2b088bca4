#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/units.h"

namespace lf {

// An output unit of the run, bound once: every record written through it goes
// to that unit (connected on first use, like writeRecord).
struct UnitWriter {
    Units& io;
    int unit;

    void operator()(std::string_view record) const { writeRecord(io, unit, record); }
    void lines(std::initializer_list<std::string_view> records) const;
    void lines(std::span<const std::string_view> records) const;
    void lines(std::span<const std::string> records) const;
};

// Writes " Press [Enter].." to the screen, leaves the cursor after it, and
// reads and discards one line from the keyboard (a batch run reads nothing).
void pauseForEnter(Units& io);

// A fatal stop, the one way a message stops the run: the message block is
// written to the writer's unit, then the pause, then the stop (FatalStop, exit
// status 1). An empty block stops after what the caller has already written.
[[noreturn]] void stopWith(const UnitWriter& to, std::initializer_list<std::string_view> block);
[[noreturn]] void stopWith(const UnitWriter& to, std::span<const std::string_view> block);
[[noreturn]] void stopWith(const UnitWriter& to, std::span<const std::string> block);

} // namespace lf
