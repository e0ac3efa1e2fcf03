#pragma once

#include <string>

#include "app/services.h"

class QComboBox;

namespace ferrodot {

class MainWindow;
class Preferences;

// What the start-up load fills and the shutdown save reads.
struct ConfigContext {
    MainWindow& window;
    Services services;
};

// The settings into the controls, the window's mode and place, the
// endpoint.
void LoadConfig(const ConfigContext& context);
// The values not stored when they change: the save folder, two hidden values, "autoTask", the
// window's place.
void SaveConfig(const ConfigContext& context);

// Selects entry `index` of the API box (none when outside the list) and points the current
// endpoint at it: the default endpoint for the entry "默认接口" (item value -1) or for no entry,
// otherwise the entry's address.
void SelectEndpointEntry(QComboBox& box, int index, Preferences& settings);

}  // namespace ferrodot
