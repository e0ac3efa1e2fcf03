#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/clock.h"
#include "net/http_client.h"
#include "site/site_client.h"
#include "support/fake_video_site.h"
#include "support/fixed_clock.h"

namespace ferrodot::site::test {

// A clock the test moves by hand.
using SteppingClock = ferrodot::test::SteppedClock;

// Records the pauses instead of sleeping; its time passes only by the pauses it records.
class RecordingBackOff final : public BackOff {
  public:
    bool Wait(std::chrono::milliseconds pause, const std::stop_token&) override {
        std::lock_guard lock(mutex_);
        pauses.push_back(pause);
        now_ += pause;
        return true;
    }
    std::chrono::steady_clock::time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::vector<std::chrono::milliseconds> pauses;

  private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

// A client pointed at the fake site.
class SiteClientTest : public ::testing::Test {
  protected:
    SiteEndpoints Endpoints() const {
        SiteEndpoints endpoints;
        endpoints.api = site.BaseUrl();
        endpoints.shortLinks = site.ShortLinkBase();
        return endpoints;
    }

    ferrodot::test::FakeVideoSite site;
    DefaultHttpClient http;
    SteppingClock clock;
    RecordingBackOff backOff;
    SiteClient client{http, Endpoints(), std::string(kBrowserUserAgent), clock, backOff};
};

}  // namespace ferrodot::site::test
