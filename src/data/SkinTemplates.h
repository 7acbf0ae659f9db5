#pragma once

#include "base/String.h"

#include <array>
#include <map>

namespace quorvalen {

/// The templates of a chat skin, by slot: the style sheet written at the top of every chat page, then the
/// fragments of the kinds of chat line, with placeholders that the renderers fill (`fillTemplate`).
enum class SkinSlot {
    Style,          ///< no placeholder
    IncomingFirst,  ///< first line of a run of incoming messages: %avatar%, %sender%, %message%
    IncomingNext,   ///< further incoming line of the same run: %message%
    OutgoingFirst,  ///< first line of a run of outgoing messages: %avatar%, %sender%, %message%
    OutgoingNext,   ///< further outgoing line of the same run: %message%
    InfoWithBreak,  ///< information line after another kind of line: %color%, %message%
    Info,           ///< information line after another information line: %color%, %message%
    RoomLine,       ///< chat-room message: %timestampColor%, %timestamp%, %nicknameColor%, %nickname%,
                    ///< %messageColor%, %message%
};

/// The skins by name (each being the SKIN resource ids of its eight slots) and the templates of the
/// selected skin. The one built-in skin is "classic". The templates are empty until a registered skin is
/// selected; selecting a name that is not registered changes nothing.
///
/// Thread: UI thread only; no lock.
class SkinTemplates {
public:
    static constexpr int kSlotCount = 8;
    using ResourceIds = std::array<int, kSlotCount>;

    /// Enters the built-in skins, replacing entries of the same names.
    void registerBuiltInSkins();
    /// Registers the built-in skins on first use; when name (exact) is registered, loads its eight
    /// templates from the SKIN resources (a missing resource gives an empty template).
    void selectSkin(const String& name);

    /// The template of the selected skin in that slot.
    const String& text(SkinSlot slot) const { return templates_[static_cast<std::size_t>(slot)]; }
    const std::map<String, ResourceIds>& skins() const { return skins_; }

    /// The templates of the program.
    static SkinTemplates& instance();

private:
    std::map<String, ResourceIds> skins_;
    bool registered_ = false;
    std::array<String, kSlotCount> templates_;
};

/// `SkinTemplates::selectSkin` of the program's templates.
void selectSkin(const String& name);

/// The SKIN resource of the hover card's page (placeholders %name%, %jid%, %statusText%, %avatarIcon% and
/// %statusIcon%); it belongs to no skin.
constexpr int kHoverCardTemplate = 318;

}  // namespace quorvalen
