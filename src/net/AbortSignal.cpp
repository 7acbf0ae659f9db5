/*
 * Sets the flag before notifying, so a woken waiter already sees it raised.
 */
#include "AbortSignal.h"

void AbortSignal::Raise() {
    raised_ = true;
    wake_.Notify();
}
