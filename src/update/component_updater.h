#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace ferrodot {

class Dialogs;
class Logger;

// Installs or replaces one external program of the program folder (ffmpeg, ffplay): wget fetches
// it into a fresh temporary file, its MD5 digest is checked when one is given, and only then
// does it take the old file's place, made executable.
class ComponentUpdater {
  public:
    ComponentUpdater(std::string programFolder, Logger& logger, Dialogs& dialogs);

    // true when the component is in place. Blocks until wget has ended; every failure has been
    // logged and shown before false comes back. An empty checksum skips the digest test.
    // A stop request ends wget and gives false without a box (the program is closing).
    bool DownloadComponent(const std::string& fileName, const std::string& address,
                           const std::optional<std::string>& checksum = std::nullopt,
                           const std::stop_token& stop = {});

    const std::string& ProgramFolder() const { return programFolder_; }

  private:
    bool Fail(const std::string& logLine, const std::string& message);

    std::string programFolder_;
    Logger& logger_;
    Dialogs& dialogs_;
};

}  // namespace ferrodot
