/*
 * Turns the peer's texts for one video payload into a record; the number and codec derive from the
 * members, so those are assigned first.
 */
#include "VandrelVideoPayload.h"

#include "CallStrings.h"

VandrelVideoPayload::VandrelVideoPayload(const ZString* idText, const ZString* nameText,
                                         const ZString* widthText, const ZString* heightText,
                                         const ZString* framerateText) {
    id = idText;
    name = nameText;
    width = widthText;
    height = heightText;
    framerate = framerateText;
    id_number = quorvalen::leadingIntOf(id);
    codec = CodecOfName(name.c_str());
}
