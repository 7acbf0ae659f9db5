#pragma once

#include "base/String.h"

namespace quorvalen {

class SmilesView;

/// Receives the smiley chosen in a picker (the chat view inserts its code into the input). UI thread.
class SmilesViewListener {
public:
    virtual ~SmilesViewListener() = default;
    virtual void onSmileSelected(SmilesView* picker, int index, const String& code) = 0;
};

}  // namespace quorvalen
