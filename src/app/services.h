#pragma once

namespace ferrodot {

class BackgroundThreads;
class Clock;
class Dialogs;
class Logger;
class MainOptions;
class SettingsStore;
class SharedSettings;

// The program-wide services most parts need, made once at start-up and handed over together;
// each part's own struct adds what only that part uses.
struct Services {
    Logger& logger;
    Dialogs& dialogs;
    SettingsStore& settings;     // the stored settings and their defaults
    SharedSettings& shared;      // the values every thread reads: endpoint, cookie, modes
    MainOptions& options;        // the main window's option controls
    BackgroundThreads& threads;  // every thread besides the UI thread runs here
    const Clock& clock;
};

}  // namespace ferrodot
