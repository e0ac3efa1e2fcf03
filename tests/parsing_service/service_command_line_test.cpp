/*
 * Checks how the service's arguments and environment turn into either a command or an error text.
 * The tests go through one helper, which gives the parser a lookup over a map in place of the real
 * environment, so the machine's own variables play no part. The main rule is that an address other
 * machines can reach needs a token while a loopback address does not; the last test pins down
 * which hosts count as loopback.
 */
#include "parsing_service/service_command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ferrodot::parsing {
namespace {

ServiceCommandResult Parse(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment = {}) {
    // The lookup holds the map by reference, so it is valid for the length of this call; a name
    // that is not in the map reads as an unset variable.
    return ParseServiceCommandLine(arguments, [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    });
}

TEST(ServiceCommandLineTest, OnThisMachineNothingIsNeeded) {
    const ServiceCommandResult result = Parse({});
    ASSERT_TRUE(result.command) << result.error;
    EXPECT_EQ(result.command->server.host, "127.0.0.1");
    EXPECT_EQ(result.command->server.port, 8790);
    EXPECT_EQ(result.command->server.pathToken, "");
    EXPECT_EQ(result.command->server.limits.rate.perSecond, 0);
    EXPECT_EQ(result.command->server.limits.maxConnectionsPerClient, 0u);
}

TEST(ServiceCommandLineTest, AnAddressOtherMachinesReachNeedsAToken) {
    // Two wildcard addresses, a private one and a host name are refused alike; a name is not
    // looked up to find out where it leads.
    for (const char* listen : {"0.0.0.0:8790", "[::]:8790", "192.168.1.10:80", "host.lan:8790"}) {
        SCOPED_TRACE(listen);
        const ServiceCommandResult refused = Parse({"--listen", listen});
        EXPECT_FALSE(refused.command);
        EXPECT_NE(refused.error.find("token"), std::string::npos);

        const ServiceCommandResult accepted =
            Parse({"--listen", listen}, {{"FERRODOT_SERVICE_TOKEN", "abcdefghijklmnop0123"}});
        ASSERT_TRUE(accepted.command) << accepted.error;
        EXPECT_EQ(accepted.command->server.pathToken, "abcdefghijklmnop0123");
        // Nobody asked for these limits: on the loopback default the rate and the connections per
        // client are 0, here they become 10 a second with a burst of 100.
        EXPECT_EQ(accepted.command->server.limits.rate.perSecond, 10);
        EXPECT_EQ(accepted.command->server.limits.rate.burst, 100);
        EXPECT_GT(accepted.command->server.limits.maxConnectionsPerClient, 0u);
    }
}

TEST(ServiceCommandLineTest, TheTokenComesFromAFileAndMustStandInAnAddress) {
    test::TempDir folder;
    // The token is the first line without its line break; what follows is dropped.
    test::WriteFile(folder / "token", "Secret_token-0123456789\nignored\n");
    test::WriteFile(folder / "short", "abc\n");
    // 20 characters, as many as the token accepted in the test above, so it is the slash and not
    // the length that gets this one refused.
    test::WriteFile(folder / "slash", "abcdefghij/klmnopqrs\n");
    const ServiceCommandResult fromFile =
        Parse({"--listen=0.0.0.0:9000", "--token-file", folder / "token", "--rate", "2.5"});
    ASSERT_TRUE(fromFile.command) << fromFile.error;
    EXPECT_EQ(fromFile.command->server.pathToken, "Secret_token-0123456789");
    EXPECT_EQ(fromFile.command->server.port, 9000);
    EXPECT_EQ(fromFile.command->server.limits.rate.perSecond, 2.5);
    EXPECT_EQ(fromFile.command->tokenSource, folder / "token");

    // No --listen is given, so the address is the loopback default: a bad token is refused even
    // where none is required.
    for (const std::string& bad : {folder / "short", folder / "slash", folder / "missing"})
        EXPECT_FALSE(Parse({"--token-file", bad}).command) << bad;
    EXPECT_FALSE(Parse({}, {{"FERRODOT_SERVICE_TOKEN", "a b"}}).command);
    EXPECT_FALSE(Parse({"--rate", "-1"}).command);
    EXPECT_FALSE(Parse({"--listen"}).command);
    EXPECT_FALSE(Parse({"--bogus"}).command);
    EXPECT_TRUE(Parse({"--help"}).command->help);
}

TEST(ServiceCommandLineTest, LoopbackAddresses) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},
                 {"127.9.8.7", true},
                 {"::1", true},
                 {"localhost", true},
                 {"::ffff:127.0.0.1", true},
                 {"0.0.0.0", false},
                 {"::", false},
                 {"10.0.0.1", false},
                 {"128.0.0.1", false},
                 {"example.org", false},
                 {"::2", false},
                 {"::ffff:10.0.0.1", false},
                 {"1::ffff:127.0.0.1", false}};
    for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

}  // namespace
}  // namespace ferrodot::parsing
