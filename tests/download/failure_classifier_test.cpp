/*
 * Checks how text and codes from wget, aria2c, ffmpeg, the system and HTTP requests become a
 * TaskFailure with a kind, an optional HTTP status and a detail line for the user. The inputs are
 * fixed strings and numbers, so no program is run and no network is needed. Downloader output is
 * covered by a table, and the shortening of addresses, merge failures, and system and request
 * errors have tests of their own. The expected details are compared in full, so a change of
 * wording in the classifier has to be made here too.
 */
#include "download/failure_classifier.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace ferrodot {
namespace {

// Outputs as wget (LC_ALL=C) and aria2c write them, ending in the line that names the cause.
TEST(FailureClassifierTest, DownloaderOutputNamesTheCause) {
    // Each row gives one downloader's output and exit code with the failure expected from it. The
    // detail is the last line that says something: blank lines, surrounding spaces and aria2's
    // closing hint about resuming are passed over. In the row with a timeout followed by "ERROR
    // 403", the later line decides both the kind and the status.
    const struct {
        const char* output;
        std::optional<int> exitCode;
        // Exit codes mean different things to the two programs, so the classifier must know which
        // one ran. Code 3 goes with file errors in the wget rows but with a missing resource,
        // reported as 404, in the aria2c row.
        bool aria2c;
        FailureKind kind;
        // Stays 0 unless the kind is HttpStatus. The number may come from wget's "ERROR 404", from
        // aria2c's "status=403", or from aria2c's errorCode=3, whose text holds no HTTP number at
        // all.
        int httpStatus;
        // Where the output offers no line to quote, the detail names the program and its exit
        // code, as in the rows for codes 9 and 4.
        std::string detail;
    } cases[] = {
        {"HTTP request sent, awaiting response... 404 Not Found\n"
         "2024-05-07 09:05:03 ERROR 404: Not Found.\n\n",
         8, false, FailureKind::HttpStatus, 404, "2024-05-07 09:05:03 ERROR 404: Not Found."},
        {"11.video.m4s          0%[                    ]       0  --.-KB/s    in 0s\r\n\n"
         "Cannot write to '11.video.m4s' (No space left on device).\n",
         3, false, FailureKind::DiskFull, 0,
         "Cannot write to '11.video.m4s' (No space left on device)."},
        {"/save/11.video.m4s: Permission denied\n", 3, false, FailureKind::NoPermission, 0,
         "/save/11.video.m4s: Permission denied"},
        {"/save/11.video.m4s: Read-only file system\n", 3, false, FailureKind::NoPermission, 0,
         "/save/11.video.m4s: Read-only file system"},
        {"Read error at byte 1024/4096 (Connection timed out). Retrying.\n"
         "Read error at byte 1024/4096 (Connection timed out). Giving up.\n",
         4, false, FailureKind::TimedOut, 0,
         "Read error at byte 1024/4096 (Connection timed out). Giving up."},
        {"Connecting to 127.0.0.1:1... failed: Connection refused.\n", 4, false,
         FailureKind::Network, 0, "Connecting to 127.0.0.1:1... failed: Connection refused."},
        // A cause that was retried does not count once a later one follows.
        {"failed: Connection timed out.\nERROR 403: Forbidden.\n", 8, false,
         FailureKind::HttpStatus, 403, "ERROR 403: Forbidden."},
        {"Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://h/x?token=secret\n"
         "  -> [HttpSkipResponseCommand.cc:218] errorCode=3 Resource not found\n\n"
         "aria2 will resume download if the transfer is restarted.\n",
         3, true, FailureKind::HttpStatus, 404,
         "-> [HttpSkipResponseCommand.cc:218] errorCode=3 Resource not found"},
        {"errorCode=22 The response status is not successful. status=403\n", 22, true,
         FailureKind::HttpStatus, 403,
         "errorCode=22 The response status is not successful. status=403"},
        {"", 9, true, FailureKind::DiskFull, 0, "aria2c 退出码 9"},
        {"", 4, false, FailureKind::Network, 0, "wget 退出码 4"},
        {"some words\n", 1, false, FailureKind::Unknown, 0, "some words"},
        {"", 0, false, FailureKind::Unknown, 0, "下载的文件是空的"},
    };
    for (const auto& c : cases) {
        const TaskFailure failure =
            DownloaderFailure(FailedStep::AudioStream, c.output, c.exitCode, c.aria2c);
        EXPECT_EQ(failure.step, FailedStep::AudioStream);
        // The output is printed on a mismatch because the loop gives no other hint which row
        // failed.
        EXPECT_EQ(failure.kind, c.kind) << c.output;
        EXPECT_EQ(failure.httpStatus, c.httpStatus) << c.output;
        EXPECT_EQ(failure.detail, c.detail) << c.output;
    }
}

// The cut runs from the question mark to the end of the address, which is a space, a closing quote
// or the end of the line. Text after it survives, and a line with two addresses has both
// shortened.
TEST(FailureClassifierTest, AddressQueriesNeverReachTheDetail) {
    // Addresses may carry the user's cookie; a line that shows one keeps only its path.
    EXPECT_EQ(LastMessageLine("--2024-05-07--  https://h/s/1.m4s?cookie=SESSDATA%3Dx&e=1\n"),
              "--2024-05-07--  https://h/s/1.m4s?…");
    EXPECT_EQ(LastMessageLine("URI=http://h/x?a=1 and 'http://g/y?b=2'\n"),
              "URI=http://h/x?… and 'http://g/y?…'");
    // Progress text that ends in a carriage return is redrawn in place and does not count as a
    // message.
    EXPECT_EQ(LastMessageLine("x  12%[==>    ] 1M 3MB/s\r"), "");
}

TEST(FailureClassifierTest, MergeFailureCarriesFfmpegsLastLine) {
    // The frame counter before the carriage return is dropped, so the detail starts at the file
    // path.
    TaskFailure failure = MergeFailure(
        "frame=  10 fps=0.0\r/s/11.video.m4s: Invalid data found when processing "
        "input\n",
        1);
    EXPECT_EQ(failure.step, FailedStep::Merge);
    EXPECT_EQ(failure.kind, FailureKind::JoinFailed);
    EXPECT_EQ(failure.detail, "/s/11.video.m4s: Invalid data found when processing input");

    // A known cause in ffmpeg's text outranks the general JoinFailed, so a full disk during the
    // merge is still reported as one.
    failure = MergeFailure("av_interleaved_write_frame(): No space left on device\n", 1);
    EXPECT_EQ(failure.kind, FailureKind::DiskFull);
    failure = MergeFailure("", 183);
    EXPECT_EQ(failure.kind, FailureKind::JoinFailed);
    EXPECT_EQ(failure.detail, "ffmpeg 退出码 183");
}

TEST(FailureClassifierTest, SystemErrorsAndRequests) {
    // Several codes share a kind: a read-only file system counts as missing permission just like
    // EACCES. EIO and 0 show that anything without a kind of its own ends up as Unknown.
    const struct {
        int value;
        FailureKind kind;
    } errors[] = {{ENOSPC, FailureKind::DiskFull},
#ifdef EDQUOT  // no disk quotas in Windows' C runtime
                  {EDQUOT, FailureKind::DiskFull},
#endif
                  {EACCES, FailureKind::NoPermission},
                  {EROFS, FailureKind::NoPermission},
                  {ENOENT, FailureKind::FolderMissing},
                  {EIO, FailureKind::Unknown},
                  {0, FailureKind::Unknown}};
    for (const auto& e : errors) {
        EXPECT_EQ(FailureKindOf(std::error_code(e.value, std::generic_category())), e.kind)
            << e.value;
    }

    // The same EACCES gives two results: when the last argument is true the folder counts as
    // missing whatever the error code says, otherwise the code decides.
    EXPECT_EQ(FolderFailure("/m/x", std::error_code(EACCES, std::generic_category()), true).kind,
              FailureKind::FolderMissing);
    EXPECT_EQ(FolderFailure("/m/x", std::error_code(EACCES, std::generic_category()), false).kind,
              FailureKind::NoPermission);

    // A transport error decides the kind by itself, with a timeout kept apart from other network
    // errors. Only with HttpError::None do the status and the service's message matter.
    EXPECT_EQ(RequestFailure(FailedStep::FetchSubtitle, HttpError::Timeout, 0, "").kind,
              FailureKind::TimedOut);
    EXPECT_EQ(RequestFailure(FailedStep::FetchSubtitle, HttpError::Refused, 0, "").kind,
              FailureKind::Network);
    const TaskFailure status = RequestFailure(FailedStep::FetchSubtitle, HttpError::None, 502, "");
    EXPECT_EQ(status.kind, FailureKind::HttpStatus);
    EXPECT_EQ(status.httpStatus, 502);
    // Status 200 means the request itself worked, so the service's own text becomes the detail,
    // unchanged.
    const TaskFailure refused =
        RequestFailure(FailedStep::FetchSubtitle, HttpError::None, 200, "字幕不存在");
    EXPECT_EQ(refused.kind, FailureKind::ServiceMessage);
    EXPECT_EQ(refused.detail, "字幕不存在");
}

}  // namespace
}  // namespace ferrodot
