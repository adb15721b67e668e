// Time, date and text helpers.
//
// Pictures: a time picture holds "HH" (hours), "MM" (minutes) and "SS" (seconds), anything
// else standing for itself ("HH:MM:SS", "HHMMSS", "HH:MM"). A date picture holds "MM"
// (month), "DD" (day), "YY" or "YYYY" (year) and "SSS" (the month's three-letter English
// abbreviation, "Jan"); anything else stands for itself ("MM/DD/YY", "MMDDYY", "SSSDDYYYY").
// When parsing, a blank counts as a leading zero of a number.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv::kit {

// Hours, minutes and seconds written through a picture.
std::string time_format(std::string_view picture, int hours, int minutes, int seconds);
// A count of seconds written through a time picture (hours may pass 23; at most 99).
std::string time_format_elapsed(std::string_view picture, long seconds);
// The time of day from the kit's clock.
std::string time_now_text(std::string_view picture);
// Reads a time through a picture: 1 when every part is digits and in range (hours 0-23,
// minutes and seconds 0-59), else 0. Parts the picture lacks are 0.
int time_parse(std::string_view text, std::string_view picture, int& hours, int& minutes, int& seconds);
// Today's date through a picture.
std::string date_today_text(std::string_view picture);
// A date through a picture: 1 when month, day and year form a real date (a two-digit year
// is 1980-2079), else 0.
int date_parse(std::string_view text, std::string_view picture, int& year, int& month, int& day);
// Writes a date through a picture.
std::string date_format(std::string_view picture, int year, int month, int day);

// Copies `text` into `field`, cut at its size, and fills the rest with `pad`.
void text_pad(std::span<char> field, std::string_view text, char pad = ' ');
// Copies `text` into `dest` from position `at`, as far as `dest` reaches (no zero added).
void text_put_at(std::span<char> dest, std::size_t at, std::string_view text);
// Fills `dest` with `ch`.
void text_fill(std::span<char> dest, char ch);
// Upper-cases the ASCII letters of `text` up to its zero or its end.
void text_upper(std::span<char> text);

}  // namespace qv::kit
