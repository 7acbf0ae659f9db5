/*
 * Selecting a skin looks up its eight resource ids by name and copies their texts into the slots,
 * so later reads of a template need no resource access.
 */
#include "SkinTemplates.h"

#include "platform/Resources.h"

namespace quorvalen {

void SkinTemplates::registerBuiltInSkins() {
    // The ids follow the order of `SkinSlot`: 319, at index 6, is `Info`.
    skins_[String(u"classic")] = {201, 202, 203, 206, 207, 204, 319, 395};
}

void SkinTemplates::selectSkin(const String& name) {
    if (!registered_) {
        registerBuiltInSkins();
        registered_ = true;
    }
    const auto skin = skins_.find(name);
    if (skin == skins_.end()) {
        return;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        templates_[static_cast<std::size_t>(slot)] =
            loadResourceText(String(u"SKIN"), skin->second[static_cast<std::size_t>(slot)]);
    }
}

SkinTemplates& SkinTemplates::instance() {
    static SkinTemplates templates;
    return templates;
}

void selectSkin(const String& name) {
    SkinTemplates::instance().selectSkin(name);
}

}  // namespace quorvalen
