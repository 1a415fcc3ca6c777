// SPDX-License-Identifier: MIT
#include "cnf/time_zones.h"

#include <cstdio>

#include "cnf/main_cnf.h"

// Each code is a direction constant plus the offset from Universal Time in minutes. The entries
// run from farthest west to farthest east, and half-hour and quarter-hour zones such as Kabul
// (270) and Kathmandu (345) sit among the whole hours.
const named_zone non_us_zones[] = {
    {"Midway", "MID", TZ_WEST + 660},          {"Vancouver", "VAN", TZ_WEST + 480},
    {"Edmonton", "EDM", TZ_WEST + 420},        {"Winnipeg", "WIN", TZ_WEST + 360},
    {"Bogota", "BOG", TZ_WEST + 300},          {"Caracas", "CAR", TZ_WEST + 240},
    {"Rio de Janeiro", "RIO", TZ_WEST + 180},  {"Fernando de Noronha", "FER", TZ_WEST + 120},
    {"Azores", "AZO", TZ_WEST + 60},           {"London", "LON", TZ_EAST + 0},
    {"Berlin", "BER", TZ_EAST + 60},           {"Athens", "ATH", TZ_EAST + 120},
    {"Moscow", "MOS", TZ_EAST + 180},          {"Dubai", "DUB", TZ_EAST + 240},
    {"Kabul", "KAB", TZ_EAST + 270},           {"Karachi", "KAR", TZ_EAST + 300},
    {"Bombay", "BOM", TZ_EAST + 330},          {"Kathmandu", "KAT", TZ_EAST + 345},
    {"Dhaka", "DHA", TZ_EAST + 360},           {"Bangkok", "BAN", TZ_EAST + 420},
    {"Hong Kong", "HON", TZ_EAST + 480},       {"Tokyo", "TOK", TZ_EAST + 540},
    {"Sydney", "SYD", TZ_EAST + 600},          {"Noumea", "NOU", TZ_EAST + 660},
    {"Wellington", "WEL", TZ_EAST + 720},
};
// The count comes from the array size, so adding a row needs no other change.
const int NON_US_ZONES = int(sizeof non_us_zones / sizeof non_us_zones[0]);

// Only the standard-time codes are stored here; time_zone_text finds the daylight form by setting
// TZ_DST on these codes.
const named_zone us_zones[] = {
    {"Atlantic", "AST", TZ_US + 240}, {"Eastern", "EST", TZ_US + 300},       {"Central", "CST", TZ_US + 360},
    {"Mountain", "MST", TZ_US + 420}, {"Pacific", "PST", TZ_US + 480},       {"Yukon", "YST", TZ_US + 540},
    {"Hawaii/Alaska", "HST", TZ_US + 600}, {"Bering", "BST", TZ_US + 660},
};
const int US_ZONES = int(sizeof us_zones / sizeof us_zones[0]);

// A code is tried as "UT", then as a non-US zone, then as a US standard or daylight zone, and only
// then read as a bare offset.
std::string time_zone_text(uint16_t zone) {
    if (zone == 0) return "UT";
    for (const named_zone& z : non_us_zones)
        if (z.code == zone) return z.abbreviation;
    for (const named_zone& z : us_zones) {
        if (z.code == zone) return z.abbreviation;
        // The daylight form is the abbreviation's first letter plus "DT": Eastern with TZ_DST set
        // gives "EDT", Hawaii/Alaska gives "HDT".
        if ((z.code | TZ_DST) == zone) return std::string(1, z.abbreviation[0]) + "DT";
    }
    // An unmatched code is read as signed minutes, so 65206 (that is, -330) is shown as "-05:30".
    return time_zone_offset_text(static_cast<int16_t>(zone));
}

std::string time_zone_offset_text(int16_t minutes) {
    // The sign is written out, so that half an hour west is not shown (and
    // taken back) as half an hour east.
    const int magnitude = minutes < 0 ? -minutes : minutes;
    // The widest result is "-546:08" for -32768, which needs 8 bytes. The magnitude is computed in
    // int, so negating -32768 cannot overflow.
    char text[16];
    // For example, 345 gives "05:45" and -90 gives "-01:30".
    std::snprintf(text, sizeof text, "%s%02d:%02d", minutes < 0 ? "-" : "", magnitude / 60, magnitude % 60);
    return text;
}
