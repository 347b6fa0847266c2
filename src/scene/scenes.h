#pragma once
// The screens by navigation key.

class App;

// Defines every screen with the composer.
void defineScenes(App& app);
