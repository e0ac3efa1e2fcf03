/*
 * Runs the settings store on real files and compares both the values it returns and the exact
 * bytes it leaves on disk. The fixture gives each test its own temporary folder with a store on
 * one file in it; a test seeds that file with raw bytes or writes through the store, then reads
 * back either way. Callers pass names and values as UTF-8 while the file holds GBK, so the
 * conversion is checked in both directions. Later tests cover what must fail without harming the
 * file: bad permissions, absent folders and things that are not regular files. The last one checks
 * the helpers that turn text into flags and numbers.
 */
#include "app/settings_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/logger.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// Code page 936 bytes of the names used below.
const std::string kDownloadGbk = "\xCF\xC2\xD4\xD8";  // 下载
const std::string kFolderGbk = "\xC4\xBF\xC2\xBC";    // 目录
const std::string kQualityGbk = "\xD6\xCA\xC1\xBF";   // 质量
const std::string kTrueGbk = "\xD5\xE6";              // 真

// Path() names the same file that store_ works on, so bytes put there with SetDisk are what the
// store reads, and Disk() shows what it wrote without going through its decoding.
class SettingsStoreTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "ferrodot.ini"; }
    std::string Disk() const { return test::ReadFile(Path()); }
    void SetDisk(const std::string& bytes) { test::WriteFile(Path(), bytes); }

    // Declared before store_ because members are built in this order and the initializer of store_
    // already uses the folder.
    test::TempDir dir_;
    SettingsStore store_{dir_ / "ferrodot.ini"};
};

TEST_F(SettingsStoreTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(store_.ReadIni("下载", "质量", "1080P"), "1080P");
    EXPECT_FALSE(std::filesystem::exists(Path())) << "reading never creates the file";
    // The file now has section 下载 with the single key 目录, so the next reads miss once on the key
    // and once on the section before the last one hits.
    SetDisk("[" + kDownloadGbk + "]\r\n" + kFolderGbk + "=/videos\r\n");
    EXPECT_EQ(store_.ReadIni("下载", "质量", "1080P"), "1080P");
    EXPECT_EQ(store_.ReadIni("界面", "目录", "none"), "none");
    EXPECT_EQ(store_.ReadIni("下载", "目录", "none"), "/videos");
}

TEST_F(SettingsStoreTest, FirstWriteCreatesTheFileInGbkWithCrLf) {
    ASSERT_TRUE(store_.WriteIni("下载", "质量", "720P"));
    ASSERT_TRUE(store_.WriteIni("下载", "检查文件大小", FlagText(true)));
    // 19 bytes cover the first two lines: "[", four name bytes, "]" and CR LF make 8; four key
    // bytes, "=720P" and CR LF make 11.
    EXPECT_EQ(Disk().substr(0, 19), "[" + kDownloadGbk + "]\r\n" + kQualityGbk + "=720P\r\n");
    // The flag is stored as the two GBK bytes of 真, so "=", the value and CR LF are the last 5
    // bytes.
    EXPECT_EQ(Disk().substr(Disk().size() - 5), "=" + kTrueGbk + "\r\n");
    EXPECT_EQ(store_.ReadIni("下载", "质量", "1080P"), "720P");
    EXPECT_TRUE(store_.ReadIniFlag("下载", "检查文件大小", false));
}

TEST_F(SettingsStoreTest, AFileWrittenByHandIsReadTheSameWay) {
    // Mixes what an editor may leave behind: a comment, blanks, quotes, a line ended by LF alone,
    // a section name used twice and a last line with no end. The Cookie value holds "=" and ";"
    // itself, so only the first "=" may split the line and ";" may not start a comment inside it.
    SetDisk(
        "; settings\r\n"
        "[" +
        kDownloadGbk +
        "]\r\n"
        "  " +
        kQualityGbk +
        "  =  720P60  \r\n"
        "Cookie=\"a=1; b=2\"\n"
        "[" +
        kDownloadGbk +
        "]\r\n"
        "extra=second section of the same name is not read\r\n"
        "[Other]\r\n"
        "noequals\r\n"
        "k=v");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"下载", "质量", "720P60"},      // blanks around key and value dropped
        {"下载", "cookie", "a=1; b=2"},  // ASCII names ignore case; quotes come off
        {"下载", "extra", "default"},     {"other", "K", "v"},  // last line without a line end
        {"Other", "noequals", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store_.ReadIni(c.section, c.key, "default"), c.expected) << c.key;
}

TEST_F(SettingsStoreTest, WritesChangeOnlyTheirOwnLine) {
    // Holds bytes that are no valid GBK and both kinds of line end. Decoding the file and encoding
    // it again would alter them, so a write has to carry foreign lines over byte for byte.
    const std::string before =
        "; kept comment\r\n"
        "[" +
        kDownloadGbk + "]\r\n" + kQualityGbk +
        "=1080P\r\n"
        "\xFF\xFE raw bytes that are not GBK\r\n"
        "\r\n"
        "[Other]\n"
        "k=v\n";
    SetDisk(before);
    ASSERT_TRUE(store_.WriteIni("下载", "质量", "720P"));
    // A new key goes after the last filled line of its section, in front of the blank line that
    // separates it from the next one.
    ASSERT_TRUE(store_.WriteIni("下载", "目录", "/data/视频"));
    // "other" finds [Other] without regard to case, and the header keeps its spelling. The added
    // line ends in CR LF although its neighbours end in LF.
    ASSERT_TRUE(store_.WriteIni("other", "new", "1"));
    // There is no such section yet, so its header and the key are appended at the end of the file.
    ASSERT_TRUE(store_.WriteIni("解析", "Cookie", "SESSDATA=x"));
    EXPECT_EQ(Disk(),
              "; kept comment\r\n"
              "[" +
                  kDownloadGbk + "]\r\n" + kQualityGbk +
                  "=720P\r\n"
                  "\xFF\xFE raw bytes that are not GBK\r\n" +
                  kFolderGbk +
                  "=/data/\xCA\xD3\xC6\xB5\r\n"
                  "\r\n"
                  "[Other]\n"
                  "k=v\n"
                  "new=1\r\n"
                  "[\xBD\xE2\xCE\xF6]\r\n"
                  "Cookie=SESSDATA=x\r\n");
    EXPECT_EQ(store_.ReadIni("下载", "目录", ""), "/data/视频");
    EXPECT_EQ(store_.ReadIni("Other", "k", ""), "v");
}

// GBK trail bytes include "[" and "]"; 癩 is B0 5D.
TEST_F(SettingsStoreTest, NamesWhoseGbkBytesHoldBracketsStillMatch) {
    // The second byte of 癩 equals "]". Taking the first such byte as the end of the header would
    // cut the section name to B0, and the third write would then not find the section made by the
    // first.
    ASSERT_TRUE(store_.WriteIni("癩", "癩", "one"));
    ASSERT_TRUE(store_.WriteIni("下载", "质量", "two"));
    ASSERT_TRUE(store_.WriteIni("癩", "癩", "three"));
    // 6 bytes of header line and 5 of the next. Ending in "th" shows that "three" replaced "one"
    // in place and was not added as a second line.
    EXPECT_EQ(Disk().substr(0, 11), "[\xB0\x5D]\r\n\xB0\x5D=th");
    EXPECT_EQ(store_.ReadIni("癩", "癩", ""), "three");
    EXPECT_EQ(store_.ReadIni("下载", "质量", ""), "two");
}

TEST_F(SettingsStoreTest, LongValuesComeBackCutAtTheReadLimitInGbkBytes) {
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {std::string(10239, 'c'), std::string(10239, 'c')},
        {std::string(12000, 'c'), std::string(10239, 'c')},
        // Two GBK bytes per character: 5,119 whole characters fit, never half of one.
        {[] {
             std::string s;
             for (int i = 0; i < 5200; ++i) s += "下";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 5119; ++i) s += "下";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same key, so after the loop the file holds only the last value,
        // 5,200 characters or 10,400 GBK bytes.
        ASSERT_TRUE(store_.WriteIni("解析", "Cookie", c.value));
        EXPECT_EQ(store_.ReadIni("解析", "Cookie", ""), c.expected) << c.value.size();
    }
    // The whole value stays on disk; only reading is limited.
    EXPECT_GT(Disk().size(), 10400u);
}

TEST_F(SettingsStoreTest, ValuesStayOnOneLineAndUnmappableCharactersBecomeQuestionMarks) {
    // CR and LF each become one blank, hence two blanks after "a=1". Written as they are, they
    // would open a section 下载 with a key b, which the read of "b" below rules out.
    ASSERT_TRUE(store_.WriteIni("解析", "Cookie", "a=1\r\n[下载]\nb=2"));
    // Four UTF-8 bytes that form one character GBK lacks; the result is one question mark, not
    // four.
    ASSERT_TRUE(store_.WriteIni("解析", "当前接口", "\xF0\x9F\x98\x80"));
    EXPECT_EQ(store_.ReadIni("解析", "Cookie", ""), "a=1  [下载] b=2");
    EXPECT_EQ(store_.ReadIni("下载", "b", "none"), "none");
    EXPECT_EQ(store_.ReadIni("解析", "当前接口", ""), "?");
}

TEST_F(SettingsStoreTest, WritesFromManyThreadsAreAllKept) {
    // Four threads add 25 different keys each to one section. A write has to keep all other lines,
    // so two overlapping writes that both started from the same old content would lose one of the
    // keys.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int n = 0; n < 25; ++n)
                store_.WriteIni("下载", "k" + std::to_string(t) + "_" + std::to_string(n),
                                std::to_string(n));
        });
    }
    // Reading starts only once all threads are done. The results of the writes are not looked at
    // inside the threads; a lost or failed one shows up as an empty value here.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 25; ++n)
            EXPECT_EQ(store_.ReadIni("下载", "k" + std::to_string(t) + "_" + std::to_string(n), ""),
                      std::to_string(n));
}

#ifndef _WIN32
// File modes, owners and a child that drops root: POSIX only.

// The file holds the log-in cookie: a new file and one that was readable by others both end
// up readable by their owner only.
TEST_F(SettingsStoreTest, EveryWriteLeavesTheFileToItsOwnerAlone) {
    // The first pass starts without a file. The second replaces the content and sets 0644
    // explicitly, since the file left by the first pass is already closed to others.
    for (const bool existedOpen : {false, true}) {
        if (existedOpen) {
            SetDisk("[x]\r\n");
            ASSERT_EQ(::chmod(Path().c_str(), 0644), 0);
        }
        ASSERT_TRUE(store_.WriteIni("解析", "Cookie", "SESSDATA=x"));
        struct stat st {};
        ASSERT_EQ(::stat(Path().c_str(), &st), 0);
        // The mask strips the file type from st_mode and keeps the permission, set-id and sticky
        // bits, so none of those may be set beyond 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "file existed with 0644: " << existedOpen;
    }
}

// Root writes anywhere, so under root the write runs in a child that has dropped to "nobody".
class SettingsStoreAccessTest : public SettingsStoreTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SettingsStoreAccessTest, WriteThatCannotBeDoneFailsAndKeepsTheFile) {
    const auto [folderMode, fileMode] = GetParam();
    // Both writes come before the modes change, so there is content that the failing write could
    // damage.
    ASSERT_TRUE(store_.WriteIni("下载", "质量", "720P"));
    ASSERT_TRUE(store_.WriteIni("下载", "目录", "/videos"));
    const std::string before = Disk();
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // Folder and file are handed to the user the child becomes; the owner bits of the two
        // modes then apply to it, just as they do when the test runs as an ordinary user.
        ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(Path().c_str(), 65534, 65534), 0);
    }
    ::chmod(Path().c_str(), fileMode);
    ::chmod(dir_.path().c_str(), folderMode);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit in either case. Returning from the test body would run the
    // fixture's clean-up and the remaining tests a second time in the copy of the process.
    if (child == 0) {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group any more.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(store_.WriteIni("下载", "质量", "360P") ? 1 : 0);
    }
    int status = 0;
    // The modes are restored only after the child has ended, or its write could run with
    // permissions that let it succeed. They are restored before the checks so that the file can be
    // read and the folder removed even if one fails.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir_.path().c_str(), 0700);
    ::chmod(Path().c_str(), 0600);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: could not drop root";
    EXPECT_EQ(Disk(), before);
    EXPECT_EQ(store_.ReadIni("下载", "质量", ""), "720P");
}

// In the first pair the file itself is writable but its folder takes no new entries. In the second
// the folder is open but the file cannot be read, so a write could not carry over the other key
// and must not start afresh.
INSTANTIATE_TEST_SUITE_P(ReadOnlyFolderOrUnreadableFile, SettingsStoreAccessTest,
                         ::testing::Values(std::pair{0500, 0600}, std::pair{0700, 0200}));
#endif

TEST_F(SettingsStoreTest, WithoutAPathReadsGiveDefaultsAndWritesFail) {
    SettingsStore store;
    EXPECT_EQ(store.ReadIni("下载", "质量", "1080P"), "1080P");
    EXPECT_FALSE(store.WriteIni("下载", "质量", "720P"));
}

// A folder that cannot be written would otherwise add a line at every key the user types.
TEST_F(SettingsStoreTest, AFailedWriteIsLoggedOnceUntilAWriteSucceedsAgain) {
    SystemClock clock;
    Logger logger(clock);
    test::LogLines lines;
    logger.SetSink(&lines);
    // The folder "gone" does not exist yet, so every write fails until it is created below.
    const std::string path = dir_ / "gone/ferrodot.ini";
    SettingsStore store(path, &logger);
    const std::vector<std::string> once = {"WARN] 配置文件 " + path +
                                           " 无法写入，设置的更改不会被保存"};

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(store.WriteIni("下载", "同时任务数", "1"));
    // Set shares the warning state with WriteIni: four failures over two keys still give one line.
    EXPECT_FALSE(store.Set(setting::kCookie, "a=1"));
    EXPECT_EQ(lines.Messages(), once);

    // The successful write logs nothing itself but arms the warning again, so the failure after
    // the folder is removed gives the second line.
    std::filesystem::create_directory(dir_ / "gone");
    EXPECT_TRUE(store.WriteIni("下载", "同时任务数", "2"));
    EXPECT_EQ(lines.Messages(), once);

    std::filesystem::remove_all(dir_ / "gone");
    EXPECT_FALSE(store.WriteIni("下载", "同时任务数", "3"));
    EXPECT_EQ(lines.Messages().size(), 2u);
}

// Something put in the file's place is neither read without limit, waited on, nor copied into a
// new file by the next write: it is refused, reported once and left as it is.
TEST_F(SettingsStoreTest, AFileThatIsNotARegularOneIsRefusedReportedAndLeftAlone) {
    // A valid settings file with a value other than the default: a store that followed the link
    // would answer 720P instead of 1080P.
    const std::string other = dir_ / "other.ini";
    test::WriteFile(other, "[\xCF\xC2\xD4\xD8]\r\n" + kQualityGbk + "=720P\r\n");
    // Each kind does a different harm if simply opened and read: the device never ends, the FIFO
    // blocks until someone writes to it, and the last file is 9 MiB of blanks, over the size
    // limit.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"link to a settings file",
         [&](const std::string& p) { ::symlink(other.c_str(), p.c_str()); }},
        {"link to an endless device",
         [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }},
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
        {"too large", [](const std::string& p) { test::WriteFile(p, std::string(9u << 20, ' ')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made. For a link this removes the link itself and not the
        // file it points to.
        std::filesystem::remove(Path());
        c.make(Path());
        // Looks at the link and not at its target, so a link that was replaced by a regular file
        // is noticed below.
        const auto before = std::filesystem::symlink_status(Path());
        // A new logger and store per case, because a warning is given once per store.
        SystemClock clock;
        Logger logger(clock);
        test::LogLines lines;
        logger.SetSink(&lines);
        SettingsStore store(Path(), &logger);

        EXPECT_EQ(store.ReadIni("下载", "质量", "1080P"), "1080P");
        EXPECT_EQ(store.ReadIni("下载", "同时任务数", "1"), "1");
        EXPECT_FALSE(store.WriteIni("下载", "质量", "360P"));
        EXPECT_EQ(std::filesystem::symlink_status(Path()).type(), before.type());
        EXPECT_EQ(
            lines.Messages().front(),
            "WARN] 配置文件 " + Path() + " 不是普通文件或过大，未读取也不会改写，使用默认设置");
        EXPECT_EQ(lines.Messages().size(), 2u) << "the refusal and the failed write, once each";
    }
    // The write of 360P did not reach the linked file either.
    EXPECT_NE(test::ReadFile(other).find("720P"), std::string::npos);
}

TEST(SettingsValuesTest, FlagsAndNumbers) {
    EXPECT_TRUE(ReadFlag("真"));
    // Only the exact text 真 counts as true; blanks around it are not dropped here, and other usual
    // spellings of true are false.
    for (const char* text : {"假", "1", "true", "", " 真", "真 "}) EXPECT_FALSE(ReadFlag(text));
    EXPECT_STREQ(FlagText(true), "真");
    EXPECT_STREQ(FlagText(false), "假");
    // Digits are taken from the front, after an optional blank and sign, up to the first other
    // character: "12abc" gives 12, and text with no leading number gives 0.
    const struct {
        const char* text;
        std::int64_t expected;
    } numbers[] = {{"128", 128}, {"12abc", 12}, {"x1", 0}, {"", 0}, {"-3", -3}, {" 7", 7}};
    for (const auto& n : numbers) EXPECT_EQ(LeadingNumber(n.text), n.expected) << n.text;
}

}  // namespace
}  // namespace ferrodot
