#include "game/shell/LocalizedLabel.h"
#include "game/shell/SetName.h"

#include "engine/ui/RtlLabel.h"
#include "game/state/LocalizationManager.h"
#include "engine/ui/Remap.h"

namespace tessaly {

void SetName::Start() { LocalizedLabel::Show(go, LocalizationManager::Keys::PleaseWait); }

void SetName::OnCloned(const std::unordered_map<const engine::Node*, engine::Node*>& copies) {
    go = engine::RemapComponent(go, copies);
}

} // namespace tessaly
