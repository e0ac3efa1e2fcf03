// Downloads and joins end with the program, also when it is killed with SIGKILL and has no
// chance to end them itself.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/process.h"
#include "support/raw_tcp_server.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Waits for `done` up to a deadline that only a hang reaches.
template <class Done>
bool Eventually(Done done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(GuardedChildrenTest, DownloadsAndJoinsEndWhenTheProgramIsKilled) {
    // A stream server that sends the head and a few bytes, then nothing more: the download or
    // join waits for the rest without a word, so no closed pipe of ours would end it.
    std::atomic<int> asked{0};
    std::atomic<bool> testDone{false};
    test::RawTcpServer server([&](int socket) {
        test::ReadHttpRequest(socket);
        test::WriteAll(socket,
                       "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100000000\r\n"
                       "\r\n" +
                           std::string(64, '\0'));
        ++asked;
        test::HoldUntilPeerCloses(socket, testDone);
    });
    const test::ReleaseAtEnd release(testDone);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/v.m4s";

    for (const char* kind : {"wget", "ffmpeg"}) {
        SCOPED_TRACE(kind);
        test::TempDir dir;
        ProcessCommand program;
        program.program = ProgramFolder() + "/guarded_download_helper";
        program.args = {"guarded_download_helper", kind, address, dir.path()};
        program.captureOutput = true;
        const auto helper = ChildProcess::Start(program);
        ASSERT_NE(helper, nullptr);
        const int askedBefore = asked;
        std::string output;
        ASSERT_TRUE(Eventually([&] {
            output += helper->ReadOutput(0ms);
            return output.find('\n') != std::string::npos || !helper->IsAlive();
        }));
        const int child = std::atoi(output.c_str());
        ASSERT_GT(child, 0) << output;
        ASSERT_TRUE(Eventually([&] { return asked > askedBefore; }));
        ASSERT_TRUE(IsProcessAlive(child));

        helper->Kill();
        helper->Wait();
        const bool ended = Eventually([&] { return !IsProcessAlive(child); });
        EXPECT_TRUE(ended) << kind << " outlived the program";
        if (!ended) ::kill(child, SIGKILL);
    }
}

}  // namespace
}  // namespace ferrodot
