#pragma once
// FIT activity files of our own encoder: file id, device info, timer events, one record per sample,
// one lap, one session and the activity, summary last.

#include <cstdint>
#include <string>
#include <string_view>

#include "export/Workout.h"

namespace fit {

// CRC-16/ARC as the format takes it, continued from crc.
std::uint16_t crc16(std::string_view bytes, std::uint16_t crc = 0);

constexpr std::int64_t kEpochUnix = 631065600;   // 1989-12-31 00:00:00 UTC
constexpr std::uint16_t kProduct = 1;            // our own product number, manufacturer "development"
constexpr std::uint16_t kSoftwareVersion = 100;  // 1.00

std::string encodeActivity(const exporting::Workout& w);

}  // namespace fit
