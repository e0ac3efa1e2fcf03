/*
 * Runs the digest on a background thread and returns a shared future at once; the thread and the
 * caller's side share one promise, so either can settle it.
 */
#include "update/ffmpeg_digest.h"

#include <memory>
#include <stop_token>
#include <utility>

#include "app/background_threads.h"

namespace ferrodot {

std::shared_future<std::string> StartFfmpegDigest(BackgroundThreads& threads, const void* owner,
                                                  FileDigest digest, std::string path) {
    auto taken = std::make_shared<std::promise<std::string>>();
    std::shared_future<std::string> result = taken->get_future().share();
    const auto started =
        threads.Start(owner, [taken, digest = std::move(digest), path = std::move(path)](
                                 std::stop_token) { taken->set_value(digest(path).value_or("")); });
    // No thread will settle the promise now, so readers get "" here instead of a broken promise.
    if (!started) taken->set_value("");
    return result;
}

}  // namespace ferrodot
