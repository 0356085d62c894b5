// Package-level values of the cluster package that have observable start-up
// behaviour: the port list from NI_PF_PORTS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace settings {

// Ports from NI_PF_PORTS (given value, or the process environment when nullopt).
// An error when a piece is not a decimal integer.
plinthor::Result<std::vector<std::int64_t>> getOpenPorts(const std::optional<std::string>& value);

// Start-up step: on a bad NI_PF_PORTS prints the message and exits with status 2.
void initPackage();

// The ports read at start-up.
const std::vector<std::int64_t>& openPorts();

}  // namespace settings
