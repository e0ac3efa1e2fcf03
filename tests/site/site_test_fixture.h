#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "app/clock.h"
#include "net/http_client.h"
#include "site/site_client.h"
#include "support/fake_video_site.h"

namespace ferrodot::site::test {

// A clock the test moves by hand.
class SteppingClock final : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Advance(std::chrono::minutes step) {
        std::lock_guard lock(mutex_);
        now_ += step;
    }

  private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1702204169)};
};

// Records the pauses instead of sleeping.
class RecordingBackOff final : public BackOff {
  public:
    bool Wait(std::chrono::milliseconds pause, const std::atomic<bool>*) override {
        std::lock_guard lock(mutex_);
        pauses.push_back(pause);
        return true;
    }
    std::vector<std::chrono::milliseconds> pauses;

  private:
    std::mutex mutex_;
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
