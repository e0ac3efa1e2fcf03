/*
 * Checks date and time pictures against expected text, one table row per case. Each row builds a
 * local time, formats it with both pictures and compares the joined result.
 */
#include "app/date_time_format.h"

#include <gtest/gtest.h>

#include "support/fixed_clock.h"

namespace ferrodot {
namespace {

using test::LocalTime;

// The field order matters, since the rows below fill it by position.
struct FormatCase {
    int year, month, day, hour, minute, second;
    const char* dateFormat;
    const char* timeFormat;
    bool force24Hour;
    const char* expected;
};

TEST(FormatDateTimeTest, PicturesGiveTheExpectedText) {
    // The 24-hour flag overrides the picture: "hh" at 21:07 gives 21 with it and 09 without. Date
    // and time are joined with no separator, so "24/05/07" and "9.5.3" become "24/05/079.5.3"; a
    // space must come from a picture.
    const FormatCase cases[] = {
        {2024, 5, 7, 9, 5, 3, "", "hh:mm:ss", true, "09:05:03"},
        {2024, 5, 7, 21, 7, 0, "", "hh:mm:ss", true, "21:07:00"},
        {2024, 5, 7, 21, 7, 0, "", "hh:mm:ss", false, "09:07:00"},
        {2024, 5, 7, 0, 0, 0, "", "hh:mm:ss", true, "00:00:00"},
        {2024, 5, 7, 0, 0, 0, "", "hh:mm:ss tt", false, "12:00:00 AM"},
        {2024, 5, 7, 9, 5, 3, "yyyy-M-d", "", true, "2024-5-7"},
        {2024, 5, 7, 9, 5, 3, "", "hh_mm_ss", true, "09_05_03"},
        {2024, 11, 17, 23, 59, 59, "yyyy-M-d", "", true, "2024-11-17"},
        {2024, 11, 17, 23, 59, 59, "", "hh_mm_ss", true, "23_59_59"},
        {2024, 11, 17, 23, 59, 59, "yyyy-M-d", " hh_mm_ss", true, "2024-11-17 23_59_59"},
        {2024, 5, 7, 9, 5, 3, "yy/MM/dd", "H.m.s", true, "24/05/079.5.3"},
        {2024, 5, 7, 9, 5, 3, "d 'of' M", "", true, "7 of 5"},
        // A picture shorter than three characters gives nothing.
        {2024, 5, 7, 9, 5, 3, "d", "hh", true, ""},
        {2024, 5, 7, 9, 5, 3, "yyyy", "ss", true, "2024"},
    };
    for (const FormatCase& c : cases) {
        const auto time = LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // All rows share this line, so the message prints both pictures to identify the failing
        // one.
        EXPECT_EQ(FormatDateTime(time, c.dateFormat, c.timeFormat, c.force24Hour), c.expected)
            << "date \"" << c.dateFormat << "\" time \"" << c.timeFormat << "\"";
    }
}

}  // namespace
}  // namespace ferrodot
