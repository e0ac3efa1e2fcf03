#pragma once

#include <string>

namespace ferrodot {

class Clock;
class Dialogs;
class Logger;

// The log file of one start: "<stateFolder>/logs/<date> <time>.log", made with its folder
// unless it is there already, and opened in `logger`. A file that cannot be made is said in a
// box; its lines then reach the log box only. Gives the file's path.
std::string OpenStartLogFile(Logger& logger, Dialogs& dialogs, const Clock& clock,
                             const std::string& stateFolder);

}  // namespace ferrodot
