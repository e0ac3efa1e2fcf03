// ferrodot-service as it is run: its own process, its command line, its signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "support/raw_tcp_client.h"
#include "support/raw_tcp_server.h"

namespace ferrodot::parsing {
namespace {

using namespace std::chrono_literals;

// Runs the built service as a child process. Start collects what the child prints in output, and
// the tests read start-up, refusal and leaks from that text.
class ServiceProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test runner has to name the build folder; without it the assertion ends set-up and
        // the test body is not run.
        const char* binaryDir = std::getenv("FERRODOT_TEST_BINARY_DIR");
        ASSERT_NE(binaryDir, nullptr);
        program_ = std::string(binaryDir) + "/src/ferrodot-service";
    }

    // Starts the service and waits for its start-up line (or its end).
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment = {}) {
        ProcessCommand command;
        command.program = program_;
        // The first argument is the program's own name, as argv[0]; the caller's arguments follow
        // it.
        command.args = {"ferrodot-service"};
        command.args.insert(command.args.end(), arguments.begin(), arguments.end());
        command.captureOutput = true;
        command.extraEnvironment = environment;
        auto child = ChildProcess::Start(command);
        const auto until = std::chrono::steady_clock::now() + 20s;
        // Ends on the start-up line, on the child's end or after 20 s. The child is returned in
        // each case, so callers must look into output to learn which it was.
        while (child && output.find("answering at") == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            output += child->ReadOutput(100ms);
            if (!child->IsAlive()) {
                // One more read after the end picks up what the child printed between the last
                // read and its exit, such as the reason for a refusal.
                output += child->ReadOutput(100ms);
                break;
            }
        }
        return child;
    }

    // Makes one request on a connection of its own. No answer within 10 s gives nullopt, which
    // equals no status and so fails the comparison in the caller.
    static std::optional<int> Status(int port, const std::string& target) {
        test::RawTcpClient client(port);
        client.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n");
        const auto answer = client.ReadAnswer(10s);
        if (!answer) return std::nullopt;
        return answer->status;
    }

    std::string program_;
    std::string output;
};

TEST_F(ServiceProgramTest, ATerminationEndsItAtOnceWhileAnAnswerWaitsForTheSite) {
    // Both flags are declared before the server whose handler refers to them, so they outlive it.
    std::atomic<bool> asked = false;
    std::atomic<bool> released = false;
    test::RawTcpServer stalledSite([&](int socket) {
        test::ReadHttpRequest(socket);
        asked = true;
        while (!released) std::this_thread::sleep_for(20ms);
    });
    // The port is chosen beforehand because the service is told it on its command line and the
    // client must know it too.
    const int port = test::ClosedPort();
    auto service =
        Start({"--listen", "127.0.0.1:" + std::to_string(port)},
              {"FERRODOT_SITE_API=http://127.0.0.1:" + std::to_string(stalledSite.port())});
    ASSERT_TRUE(service);
    ASSERT_NE(output.find("answering at"), std::string::npos) << output;
    test::RawTcpClient client(port);
    const std::string body = "do=auto&url=BV1xx411c7mD&get_video_url=0&cookie=";
    ASSERT_TRUE(client.Send("POST /api/ HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body));
    // Up to 1000 times 10 ms, so 10 s. The signal must not go out before the site has been asked,
    // or the service would end with nothing pending and the test would prove nothing.
    for (int i = 0; i < 1000 && !asked; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(asked);

    ::kill(service->Pid(), SIGTERM);
    // The site request's own time-out is 15 s.
    const std::optional<int> code = service->WaitFor(10s);
    // Released only after the wait, so an exit seen above cannot have come from the site answering
    // at last.
    released = true;
    // A service that ignored the signal is killed here, before the assertion below leaves the
    // test.
    if (!code) service->Kill();
    ASSERT_TRUE(code) << "the service waited for the site";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(client.WaitClosed(10s));
}

TEST_F(ServiceProgramTest, OffThisMachineItAnswersOnlyUnderItsToken) {
    const int port = test::ClosedPort();
    const std::string listen = "0.0.0.0:" + std::to_string(port);
    auto refused = Start({"--listen", listen});
    ASSERT_TRUE(refused);
    // A refused command line ends the process with status 2, unlike the 0 of an ordered stop.
    EXPECT_EQ(refused->WaitFor(10s), 2);
    EXPECT_NE(output.find("token"), std::string::npos) << output;

    // Start appends to output, so text of the refused run would otherwise be searched together
    // with that of the second one.
    output.clear();
    const std::string token = "Tok3n_for_this_test_only";
    auto service = Start({"--listen", listen}, {"FERRODOT_SERVICE_TOKEN=" + token});
    ASSERT_TRUE(service);
    ASSERT_NE(output.find("answering at"), std::string::npos) << output;
    EXPECT_EQ(output.find(token), std::string::npos) << "the token reached the log";
    // Without the token the path gets the 404 of an unknown address, which does not tell a caller
    // that a token is missing.
    EXPECT_EQ(Status(port, "/api/?do=update"), 404);
    EXPECT_EQ(Status(port, "/" + token + "/api/?do=update"), 200);
    ::kill(service->Pid(), SIGTERM);
    EXPECT_EQ(service->WaitFor(10s), 0);
}

}  // namespace
}  // namespace ferrodot::parsing
