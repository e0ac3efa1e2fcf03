// The task queue file as found on disk: any bytes. Rows it reads are written and read back
// unchanged, so a restart never alters the queue.
#include <string>
#include <vector>

#include "download/task_queue_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::optional<std::vector<KeptTask>> rows = ParseQueueFile(fuzz::AsText(data, size));
    if (!rows) return 0;
    const std::string text = QueueFileText(*rows);
    FUZZ_CHECK(fuzz::IsUtf8(text));
    const std::optional<std::vector<KeptTask>> again = ParseQueueFile(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *rows);
    return 0;
}
