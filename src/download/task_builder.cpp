/*
 * Copies the plain fields of the parameters into a new table row, then adds the extras and the
 * library placement when they are asked for.
 */
#include "download/task_builder.h"

namespace ferrodot {

TaskRequest BuildTask(const ParseService& service, const TaskParams& params) {
    TaskRequest request{.videoUrl = params.videoUrl,
                        .audioUrl = params.audioUrl,
                        .episodeTitle = params.episodeTitle,
                        .title = params.title,
                        .cid = params.cid,
                        .subtitleUrl = params.subtitleUrl,
                        .origin = params.origin,
                        .mirror = params.mirror,
                        .source = params.source,
                        .avid = params.avid,
                        .parts = params.parts,
                        .listKey = params.listKey};
    if (params.extrasOf) {
        request.extras =
            EpisodeExtras(service, params.subtitles, params.toSimplified, *params.extrasOf);
    }
    // Comes after the extras: the assignment above replaces them as a whole, so anything put into
    // them earlier would be lost.
    if (params.library) PlaceInLibrary(request, *params.library);
    return request;
}

}  // namespace ferrodot
