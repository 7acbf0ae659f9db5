/*
 * Stores the three texts first, then derives id_number and codec from the stored members.
 */
#include "VandrelPayload.h"

#include "CallStrings.h"

VandrelPayload::VandrelPayload(const ZString* idText, const ZString* nameText, const ZString* bitrateText) {
    id = idText;
    name = nameText;
    bitrate = bitrateText;
    id_number = quorvalen::leadingIntOf(id);
    codec = CodecOfName(name.c_str());
}
