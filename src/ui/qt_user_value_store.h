#pragma once

#include "app/settings_store.h"

namespace ferrodot {

// The per-user value "autoTask" in the user's native settings store ("Morvanta", "Ferrodot"):
// the registry key HKCU\Software\Morvanta\Ferrodot on Windows, ~/.config/Morvanta/Ferrodot.conf
// here.
class QtUserValueStore final : public UserValueStore {
  public:
    std::uint32_t ReadAutoTask() const override;
    void WriteAutoTask(std::uint32_t value) override;
};

}  // namespace ferrodot
