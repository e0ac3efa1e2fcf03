#pragma once

namespace ferrodot {

class BackgroundThreads;
class Clock;
class Dialogs;
class Logger;
class Preferences;

// The program-wide services most parts need, made once at start-up and handed over together;
// each part's own struct adds what only that part uses.
struct Services {
    Logger& logger;
    Dialogs& dialogs;
    Preferences& settings;       // every setting, typed, told of each change
    BackgroundThreads& threads;  // every thread besides the UI thread runs here
    const Clock& clock;
};

}  // namespace ferrodot
