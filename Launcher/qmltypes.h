#pragma once

// Registers the client's own QML types: the frameless main window as
// "FramelessWindow" in "an.window" 1.0, and the import list's item maker as
// the singleton "ImportItems" in "an.upload" 1.0, which js/util.js imports
// (so every program and test that loads that script calls this first). Called
// by main before the engine is created. Safe to call again.
void registerLauncherQmlTypes();
