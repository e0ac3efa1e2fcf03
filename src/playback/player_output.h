#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// What the player wrote while it ran, kept to tell how it ended. The player shows a status
// line ("… aq= …KB vq= …KB …") many times a second while it plays; it ends with code 0 also
// when it could not open the address, saying why on a line of its own.
class PlayerOutput {
  public:
    void Add(std::string_view chunk);

    // Why the player failed, for the log; nullopt when it ended normally (played, then closed,
    // or ended with 0 without a word). Addresses in it lose their query, which may carry keys.
    std::optional<std::string> Failure(int exitCode) const;

  private:
    std::string partial_;   // the line being written
    std::string lastLine_;  // the last complete line that was no status line
    bool played_ = false;   // a status line came
};

}  // namespace ferrodot
