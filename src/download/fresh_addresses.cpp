/*
 * Renews the stream and subtitle addresses of a queued task from a newer stream answer, leaving
 * its other fields alone.
 */
#include "download/fresh_addresses.h"

#include "download/download_commands.h"
#include "download/episode_extras.h"
#include "download/queue_episodes.h"
#include "service_client/answer_fields.h"

namespace ferrodot {

bool TakeFreshAddresses(TaskRequest& task, const StreamAnswer& streams, const ParseService& service,
                        bool traditionalToSimplified) {
    // Checked before the first assignment, so a refusal changes nothing. A mirror answer needs no
    // audio address.
    if (!IsUsableAddress(streams.videoUrl) ||
        (!streams.mirror && !IsUsableAddress(streams.audioUrl))) {
        return false;
    }
    task.videoUrl = streams.videoUrl;
    task.audioUrl = streams.audioUrl;
    task.mirror = streams.mirror;
    task.subtitleUrl = ChooseSubtitleAddress(service, streams.subtitles, traditionalToSimplified);
    // An empty list means the task was queued without every language, so none are added.
    if (!task.extras.subtitles.empty())
        task.extras.subtitles =
            SubtitleSources(service, streams.subtitles, traditionalToSimplified);
    return true;
}

}  // namespace ferrodot
