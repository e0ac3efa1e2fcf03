/*
 * Checks the names and command lines from which downloads are built. Most cases run as tables of
 * input and expected output, with byte counts worked out for UTF-8 text, since the limit on a name
 * is in bytes and not in characters. The command tests compare argument lists without starting a
 * program, so neither wget, aria2c nor ffmpeg has to be installed. The speed limit and move tests
 * work in a temporary folder, because they need a settings store or real files.
 */
#include "download/file_names.h"

#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/settings_store.h"
#include "download/download_commands.h"
#include "download/downloader_choice.h"
#include "net/ascii_text.h"
#include "os/file_ops.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// A refused character becomes one underscore whatever its length in bytes: the three bytes of
// U+2010 give a single "_". The names "." and ".." are replaced because a folder already uses them
// for itself and its parent, while "..." is an ordinary name and stays. Empty input stays empty,
// so a caller that needs a name has to supply one.
TEST(SanitizeFileName, ReplacesWhatFileNamesMayNotHold) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"A/B:C?", "A_B_C_"},
        {R"(a\b*c"d<e>f|g)", "a_b_c_d_e_f_g"},
        {"第1话\xE2\x80\x90上", "第1话_上"},  // U+2010 is one character
        {"line\nbreak\ttab", "line_break_tab"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"-rf", "-rf"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
}

// With "mp4" the extension and its dot take 4 of the 255 bytes, which leaves 251 for the title.
// That holds 83 characters of 3 bytes, 249 bytes, so the name ends up 253 bytes long, not 255.
TEST(FitFileName, ShortensLongNamesAtACharacterKeepingTheExtension) {
    std::string longTitle;
    for (int i = 0; i < 100; ++i) longTitle += "好";  // 300 bytes
    const std::string name = FitFileName(longTitle, "mp4");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
    EXPECT_EQ((name.size() - 4) % 3, 0u) << "no character is cut in half";
    EXPECT_EQ(FitFileName("short", "srt"), "short.srt");
    // Without an extension no dot is added, so 85 whole characters fill the 255 bytes exactly.
    EXPECT_EQ(FitFileName(longTitle, "").size(), 255u);
}

// The suffix is kept whole and the base gives way. For " (2020)", 7 bytes, 248 remain and the cut
// falls back to 246, the nearest multiple of 3. For ".danmaku.ass", 12 bytes, one-byte letters can
// use all 243 that remain. A base of exactly 255 bytes with no suffix is left alone.
TEST(FitName, CutsTheBaseSoThatTheNameWithItsSuffixFits) {
    std::string cjk;
    for (int i = 0; i < 85; ++i) cjk += "好";  // 255 bytes
    const struct {
        std::string base;
        std::string suffix;
        std::string out;
    } cases[] = {
        {cjk, " (2020)", cjk.substr(0, 246) + " (2020)"},
        {cjk, "", cjk},
        {cjk + "a", ".nfo", cjk.substr(0, 249) + ".nfo"},
        {std::string(300, 'a'), ".danmaku.ass", std::string(243, 'a') + ".danmaku.ass"},
        {"short", " (2020)", "short (2020)"},
    };
    for (const auto& c : cases) {
        const std::string name = FitName(c.base, c.suffix);
        EXPECT_EQ(name, c.out) << c.base << c.suffix;
        EXPECT_LE(name.size(), kMaxFileNameBytes);
    }
}

// The title is sanitised before it is joined to the folder, so "T/x" adds one level and not two,
// and ".." does not climb out of the save folder. A slash at the end of the folder is not doubled.
TEST(TaskFolder, AddsTheSanitisedTitleOnlyWhenAsked) {
    EXPECT_EQ(TaskFolder("/save", "T/x", true), "/save/T_x");
    EXPECT_EQ(TaskFolder("/save/", "T", true), "/save/T");
    EXPECT_EQ(TaskFolder("/save", "T", false), "/save");
    EXPECT_EQ(TaskFolder("/save", "..", true), "/save/__");
    EXPECT_EQ(OutputFileName("A/B:C?", "mp4"), "A_B_C_.mp4");
    // An empty folder adds no slash, which would otherwise turn the relative name into one in the
    // root folder.
    EXPECT_EQ(JoinPath("", "a.mp4"), "a.mp4");
}

// An address must start with http or https, in either case; quotes and spaces further on are
// accepted. A leading dash would read as an option, and a line break would make two entries in a
// list that wget reads line by line. Ids are ASCII digits alone: 20 of them pass, 21 do not, and
// full-width digits are refused too.
TEST(DownloadInput, AddressesAndCidsThatCouldEscapeAreRefused) {
    EXPECT_TRUE(IsUsableAddress("http://127.0.0.1:8080/v.m4s?a=\"b c\""));
    EXPECT_TRUE(IsUsableAddress("HTTPS://host/x"));
    for (const char* bad : {"", "-O/etc/passwd", "ftp://host/x", "file:///etc/passwd",
                            "http://host/x\n--execute=x", " http://host/x"}) {
        EXPECT_FALSE(IsUsableAddress(bad)) << bad;
    }
    EXPECT_TRUE(IsPlainId("123456"));
    EXPECT_TRUE(IsPlainId("12345678901234567890"));
    for (const char* bad : {"", "..", "1/2", "../x", "a b", "1\"", "x.y", "1\n", "ab_c-9", "-1",
                            "+1", "１２", "123456789012345678901"}) {
        EXPECT_FALSE(IsPlainId(bad)) << bad;
    }
}

// Arguments are compared as a list, one element per argument, so the quote and the spaces in the
// address have nothing to split. The first element is the program's own name, as argv expects.
TEST(DownloadCommands, EveryPlaceholderStaysOneArgument) {
    const ProcessCommand wget = WgetCommand("/usr/bin/wget", "/prog", "http://h/a b\" -O x",
                                            "/s/1.video.m4s", "https://site/");
    const std::vector<std::string> expected{"wget",
                                            "-c",
                                            "--prefer-family=IPv4",
                                            "-U",
                                            kDownloadUserAgent,
                                            "--header",
                                            "Referer: https://site/",
                                            "--progress=bar:force:noscroll",
                                            "--timeout=60",
                                            "--tries=3",
                                            "--waitretry=1",
                                            "-O",
                                            "/s/1.video.m4s",
                                            "-i",
                                            "-"};
    EXPECT_EQ(wget.args, expected);
    // The address (it may carry a cookie) is read from standard input, never listed.
    EXPECT_EQ(wget.standardInput, "http://h/a b\" -O x\n");
    // The C locale keeps wget's messages untranslated whatever language the user has set.
    EXPECT_EQ(wget.extraEnvironment, std::vector<std::string>{"LC_ALL=C"});
    EXPECT_TRUE(wget.captureOutput);

    // An empty referer must drop the option together with its value; a lone "--header" would
    // swallow the argument after it.
    const ProcessCommand mirror = WgetCommand("/usr/bin/wget", "/prog", "http://h/m", "/s/m", "");
    EXPECT_EQ(std::count(mirror.args.begin(), mirror.args.end(), "--header"), 0);

    // The subtitle is a second input, so its "-i" has to come before the output options. "-c copy"
    // covers all streams and the later "-c:s mov_text" overrides it for subtitles, as mp4 has no
    // plain SRT track.
    const ProcessCommand ffmpeg = FfmpegCommand("/usr/bin/ffmpeg", "/prog", {"/s/1.mirror.mp4"},
                                                SoftSubtitleOptions("/s/1.srt"), "/s/1.tmp.mp4");
    const std::vector<std::string> join{
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",       "/s/1.mirror.mp4",
        "-i",     "/s/1.srt", "-c",           "copy",      "-c:s",  "mov_text", "/s/1.tmp.mp4"};
    EXPECT_EQ(ffmpeg.args, join);
}

// The setting counts in units of 1024 bytes per second and is divided by tasks times files: 1000 *
// 1024 = 1024000, and two tasks of two files get 256000 each. Zero tasks count as one, so nothing
// is divided by zero. A result of 0 means no limit, which a negative setting gives as well.
TEST(DownloadCommands, TheSpeedLimitIsSharedAmongTheDownloadsAndReachesBothDownloaders) {
    test::TempDir dir;
    SettingsStore store(dir / "ferrodot.ini");
    test::MemoryUserValues userValues;
    Preferences settings(store, userValues);
    EXPECT_EQ(DownloadRateLimit(settings, 2, 2), 0) << "none by default";
    settings.Set(setting::kSpeedLimit, 1000);
    const struct {
        long long tasksAtOnce;
        int files;
        std::int64_t bytes;
    } cases[] = {{1, 2, 512000}, {2, 2, 256000}, {1, 1, 1024000}, {0, 2, 512000}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadRateLimit(settings, c.tasksAtOnce, c.files), c.bytes) << c.tasksAtOnce;
    EXPECT_EQ(TaskRateLimit(settings, 2), 512000);
    settings.Set(setting::kSpeedLimit, -5);
    EXPECT_EQ(DownloadRateLimit(settings, 1, 1), 0);

    const TransferLimits limits{.bytesPerSecond = 256000};
    const ProcessCommand wget =
        WgetCommand("/usr/bin/wget", "/prog", "http://h/v", "/s/1.video.m4s", "", limits);
    EXPECT_EQ(std::count(wget.args.begin(), wget.args.end(), "--limit-rate=256000"), 1);
    // aria2c gets the same figure undivided, since its limit holds for the whole download and not
    // for a single connection.
    const ProcessCommand aria2c =
        Aria2cCommand("/usr/bin/aria2c", "/prog", "http://h/v", "/s", "1.video.m4s", "", 4, limits);
    EXPECT_EQ(std::count(aria2c.args.begin(), aria2c.args.end(), "--max-download-limit=256000"), 1);
    const ProcessCommand unlimited =
        WgetCommand("/usr/bin/wget", "/prog", "http://h/v", "/s/v", "");
    // No limit is expressed by leaving the option out.
    EXPECT_EQ(std::count_if(unlimited.args.begin(), unlimited.args.end(),
                            [](const std::string& arg) { return arg.starts_with("--limit-rate"); }),
              0);
}

// ffmpeg unescapes the path twice, first as part of the filter graph and then as an option value,
// so escaping runs in the opposite order. A colon matters to the option alone: it becomes "\:",
// and the graph step doubles the backslash to "\\:". A quote matters to both and ends with three
// backslashes, while comma, brackets and semicolon matter to the graph and get one.
TEST(DownloadCommands, SubtitleFilterEscapesForOptionAndGraph) {
    EXPECT_EQ(SubtitleFilter("/v/123.srt"), "subtitles=filename=/v/123.srt");
    EXPECT_EQ(SubtitleFilter("/a:b/1.srt"), R"(subtitles=filename=/a\\:b/1.srt)");
    EXPECT_EQ(SubtitleFilter("/it's,[x];/1.srt"), R"(subtitles=filename=/it\\\'s\,\[x\]\;/1.srt)");
}

// The refusals cover a relative target, a taken name, a colon in the name and a target without a
// name. They all use the same source file, so the successful move at the end also shows that none
// of them disturbed it.
TEST(GuardedMove, MovesOnlyToAPlainAbsoluteNameThatIsFree) {
    test::TempDir dir;
    test::WriteFile(dir / "a.tmp.mp4", "joined");
    test::WriteFile(dir / "taken.mp4", "old");
    EXPECT_FALSE(GuardedMove(dir / "a.tmp.mp4", "relative.mp4"));
    EXPECT_FALSE(GuardedMove(dir / "a.tmp.mp4", dir / "taken.mp4"));
    // A refused move must leave the file that holds the name as it was.
    EXPECT_EQ(test::ReadFile(dir / "taken.mp4"), "old");
    EXPECT_FALSE(GuardedMove(dir / "a.tmp.mp4", dir / "a:b.mp4"));
    EXPECT_FALSE(GuardedMove(dir / "a.tmp.mp4", dir.path() + "/"));
    ASSERT_TRUE(GuardedMove(dir / "a.tmp.mp4", dir / "Title.mp4"));
    EXPECT_EQ(test::ReadFile(dir / "Title.mp4"), "joined");
    EXPECT_FALSE(FileSize(dir / "a.tmp.mp4").has_value());
}

}  // namespace
}  // namespace ferrodot
