/*
 * Lets four threads store 64 copies of their own letter in one shared object, then checks that the
 * final cookie is one whole value.
 */
#include "app/shared_settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ferrodot {
namespace {

TEST(SharedSettingsTest, ValuesWrittenOnOneThreadAreSeenWhole) {
    SharedSettings settings;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&settings, i] {
            for (int n = 0; n < 1000; ++n)
                settings.SetCookieSetting(std::string(64, char('a' + i)));
        });
    }
    for (auto& t : threads) t.join();
    const std::string cookie = settings.CookieSetting();
    ASSERT_EQ(cookie.size(), 64u);
    // Any letter may win, but a second letter would mean two writes were mixed.
    EXPECT_EQ(cookie.find_first_not_of(cookie[0]), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
