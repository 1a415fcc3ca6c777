// SPDX-License-Identifier: MIT
// The time zones of MAIN.CNF's time_zone: the named zones the "Time Zone"
// menus offer, and the short form a zone is shown in (in the menu, in the
// review of a save, in bcon-text diff).
#pragma once

#include <cstdint>
#include <string>

struct named_zone {
    const char* name;          // in the "Time Zone" menu
    const char* abbreviation;  // shown; US zones: the standard-time form
    uint16_t code;
};

extern const named_zone non_us_zones[];
extern const int NON_US_ZONES;
extern const named_zone us_zones[];
extern const int US_ZONES;

// The display form of a time zone code ("EST", "BER", "UT", "-05:30").
std::string time_zone_text(uint16_t zone);
// A plain offset as "HH:MM", with "-" west of Universal Time.
std::string time_zone_offset_text(int16_t minutes);
