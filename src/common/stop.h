#pragma once
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "common/units.h"

namespace lf {

// A list of records to write: a braced list, or a contiguous range of strings
// or of string views (a vector, a span). It only refers to the records, so it
// lives no longer than the call it is handed to.
class RecordList {
public:
    RecordList(std::initializer_list<std::string_view> records) : list_(records), size_(records.size()) {}
    template <std::ranges::contiguous_range R>
        requires std::same_as<std::ranges::range_value_t<R>, std::string> ||
                 std::same_as<std::ranges::range_value_t<R>, std::string_view>
    RecordList(const R& records) : size_(std::ranges::size(records)) {
        if constexpr (std::same_as<std::ranges::range_value_t<R>, std::string>)
            strings_ = std::ranges::data(records);
        else
            views_ = std::ranges::data(records);
    }

    std::size_t size() const { return size_; }
    std::string_view operator[](std::size_t i) const {
        if (strings_ != nullptr) return strings_[i];
        return views_ != nullptr ? views_[i] : list_.begin()[i];
    }

private:
    std::initializer_list<std::string_view> list_;
    const std::string_view* views_ = nullptr;
    const std::string* strings_ = nullptr;
    std::size_t size_ = 0;
};

// Where a reader's or a check's messages go.
// - In a run: an output unit of the run, bound once. Every record goes to that
//   unit (connected on first use, like writeRecord), and a stop pauses after
//   its message.
// - Outside a run (the map program, the Python module): no unit and no pause.
//   The records are appended to a list when the caller gives one, and are
//   dropped otherwise; a stop hands its message over in the FatalStop.
struct MessageSink {
    Units* io = nullptr;
    int unit = 0;
    std::vector<std::string>* kept = nullptr;

    MessageSink(Units& units, int u) : io(&units), unit(u) {}
    // Messages outside a run, kept in list when it is not null.
    static MessageSink keeping(std::vector<std::string>* list) {
        MessageSink s;
        s.kept = list;
        return s;
    }

    void operator()(std::string_view record) const;
    void lines(RecordList records) const;

private:
    MessageSink() = default;
};

// Writes " Press [Enter].." to the screen, leaves the cursor after it, and
// reads and discards one line from the keyboard (a batch run reads nothing).
void pauseForEnter(Units& io);

// A fatal stop, the one way a message stops the run: the message block is
// written to the sink, then (in a run) the pause, then the stop: a FatalStop
// that carries the block and the sink's unit (exit status 1).
[[noreturn]] void stopWith(const MessageSink& to, RecordList block);

} // namespace lf
