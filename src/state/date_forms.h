// The two text forms in which dates are stored.
//
// Short date text: the local date in the device culture's short pattern, only ever compared
// for equality ("is it still the same day?"). The culture is fixed to the month/day/year
// pattern "M/d/yyyy", so one device always writes the same text for the same day.
//
// Binary time text: a local date-time as a signed 64-bit integer written in decimal, for
// elapsed-time tests. The low 62 bits hold 100-ns ticks since 0001-01-01 00:00:00 of the
// local clock; the top two bits are 0b10, the mark of a local time, so the text is negative.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/time.h"

namespace velmora {

// "12/23/2026" for 2026-12-23 (no leading zeros in month and day).
std::string ShortDateText(const LocalDateTime& t);

std::string ToBinaryTimeText(const LocalDateTime& t);
// The date-time back, to the second (sub-second ticks are dropped). nullopt when the text is
// not a decimal 64-bit integer (surrounding spaces allowed) or its ticks lie outside
// 0001-01-01 .. 9999-12-31; never throws.
std::optional<LocalDateTime> FromBinaryTimeText(std::string_view text);

}  // namespace velmora
