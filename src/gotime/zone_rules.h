// POSIX TZ rules, as found in the footer of a TZif file ("CET-1CEST,M3.5.0,M10.5.0/3").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gotime/time.h"

namespace gotime {

// The zone the rule `s` puts in effect at unix second `sec`, with the span it
// lasts; `lastTx` is the last transition of the table the rule extends.
// Nothing when the rule does not parse.
std::optional<ZoneAt> tzset(std::string_view s, std::int64_t lastTx, std::int64_t sec);

}  // namespace gotime
