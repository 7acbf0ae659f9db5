#pragma once

namespace quorvalen {

/// Prepares the process for the web-page window. Call it before the application object exists: the web
/// engine shares OpenGL contexts with the widgets, which Qt only allows to be chosen that early.
///
/// With disableGpu the engine draws in software (the offscreen platform and X servers without a GPU, such
/// as Xvfb). As root the engine's sandbox cannot start, so it is switched off there, and only there.
///
/// Thread: the main thread, before any other thread or the application object exists (it sets environment
/// variables the engine reads when it starts).
void prepareWebEngine(bool disableGpu);

}  // namespace quorvalen
