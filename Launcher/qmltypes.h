#pragma once

// Registers the client's own QML types (the frameless main window as
// "FramelessWindow" in "an.window" 1.0). Called by main before the engine is
// created, and by every test that loads the shell. Safe to call again.
void registerLauncherQmlTypes();
